// The API reference is complete: every function the two shared libraries export is declared in a
// public header with a documentation block that names each of its parameters and its return, and every
// record, field, enumeration, enumerator, type name and macro of the headers has documentation.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostprocess.h"

namespace {

// Checks the public headers as plain text against the symbols the built libraries define. The main
// test joins both headers, takes the function names of each library and passes every name to
// documentationFault, which finds the declaration by regular expression and compares its parameter
// list with the comment block above it. Faults are gathered over both libraries and reported in
// one failure. A second test runs the same function on small header strings, so the checker is
// itself checked.
std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What is wrong with the documentation of one function in the header text (empty: nothing).
std::string documentationFault(const std::string& header, const std::string& name) {
    // Group 1 is the declaration from its macro to the semicolon, group 2 the parameter list. The
    // macro must follow a newline, and the list ends at the first closing parenthesis.
    const std::regex declaration("\\n(ZYN_[A-Z]+_API [^;]*\\b" + name + "\\s*\\(([^)]*)\\)\\s*;)");
    std::smatch found;
    if (!std::regex_search(header, found, declaration)) return "not declared in a public header";
    const std::string before = header.substr(0, static_cast<std::size_t>(found.position(1)));
    const std::size_t close = before.rfind("*/");
    // Only spaces and newlines may stand between the comment and the declaration; otherwise the
    // comment belongs to something else, such as an earlier function.
    if (close == std::string::npos || before.find_first_not_of(" \n", close + 2) != std::string::npos)
        return "no comment right above the declaration";
    const std::size_t open = before.rfind("/*", close);
    const std::string block = before.substr(open, close - open);
    if (block.rfind("/**", 0) != 0) return "its comment is not a documentation block (/** ... */)";
    std::string fault;
    const std::string arguments = found[2].str();
    // Takes the last word before a comma or the end, skipping array bounds: "int a, uint32_t b[3]"
    // gives a and b.
    const std::regex argument("(\\w+)\\s*(\\[[^\\]]*\\])?\\s*(,|$)");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), argument);
         it != std::sregex_iterator(); ++it) {
        const std::string parameter = (*it)[1].str();
        if (parameter == "void") continue;
        names.insert(parameter);
        // The trailing space keeps "@param ab" from passing as the documentation of a.
        if (block.find("@param " + parameter + " ") == std::string::npos)
            fault += " no @param " + parameter + ";";
    }
    // The reverse direction: a tag left behind after a parameter was renamed or removed is a fault
    // too.
    const std::regex documented("@param (\\w+)");
    for (auto it = std::sregex_iterator(block.begin(), block.end(), documented); it != std::sregex_iterator();
         ++it)
        if (!names.count((*it)[1].str())) fault += " @param " + (*it)[1].str() + " names no parameter;";
    if (block.find("@return ") == std::string::npos) fault += " no @return;";
    return fault;
}

// Whether the line before `line` (blank lines skipped) ends a documentation block (/** ... */).
bool documentedAbove(const std::vector<std::string>& lines, std::size_t line) {
    std::size_t i = line;
    while (i > 0 && lines[i - 1].find_first_not_of(' ') == std::string::npos) --i;
    if (i == 0) return false;
    std::string block;
    for (std::size_t j = i; j-- > 0;) {
        block = lines[j] + "\n" + block;
        const std::size_t close = block.rfind("*/");
        if (close == std::string::npos || block.find_first_not_of(" \n", close + 2) != std::string::npos)
            return false;
        const std::size_t open = block.rfind("/*", close);
        // A member's trailing /**< ... */ documents that member, not the line below it.
        // Nor does a block that only opens or closes a group of the reference.
        if (open != std::string::npos)
            return block.compare(open, 3, "/**") == 0 && block.compare(open, 4, "/**<") != 0 &&
                   block.find("@{", open) == std::string::npos && block.find("@}", open) == std::string::npos;
    }
    return false;
}

// The declarations of a header that carry no documentation: macros (but the include guard), type
// names, records and enumerations (a block above), and each field and enumerator (a trailing /**< or
// a block above). One "line N: text" entry per gap.
std::vector<std::string> undocumentedDeclarations(const std::string& header) {
    std::vector<std::string> lines;
    std::stringstream in(header);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::string> gaps;
    std::string guard;
    int depth = 0;           // inside how many record, union or enumeration bodies
    bool inComment = false;  // the line goes on a comment an earlier line opened
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool commentGoesOn = inComment;
        const std::size_t open = line.rfind("/*");
        const std::size_t close = line.rfind("*/");
        if (open != std::string::npos && (close == std::string::npos || close < open)) inComment = true;
        if (close != std::string::npos && (open == std::string::npos || close > open)) inComment = false;
        const std::size_t first = line.find_first_not_of(' ');
        const bool continued = i > 0 && !lines[i - 1].empty() && lines[i - 1].back() == '\\';
        if (first == std::string::npos || commentGoesOn || continued) continue;
        const std::string text = line.substr(first);
        const bool trailing = line.find("/**<") != std::string::npos;
        bool needs = false;
        if (text.rfind("#ifndef ", 0) == 0) {
            if (guard.empty()) guard = text.substr(8);
        } else if (text.rfind("#define ", 0) == 0) {
            const std::string name = text.substr(8, text.find_first_of(" (", 8) - 8);
            needs = name != guard;
        } else if (depth > 0) {
            if (text[0] == '}') --depth;
            const bool opener = text.back() == '{';
            if (opener) ++depth;
            // Each member; the body's own closing line belongs to the declaration documented above it.
            needs = depth > 0 && !opener && text.rfind("/*", 0) != 0 && text[0] != '*';
        } else if (text.rfind("typedef ", 0) == 0 || text.rfind("enum ", 0) == 0 ||
                   text.rfind("struct ", 0) == 0) {
            needs = true;
            if (text.back() == '{') ++depth;
        }
        if (needs && !trailing && !documentedAbove(lines, i))
            gaps.push_back("line " + std::to_string(i + 1) + ": " + text);
    }
    return gaps;
}

TEST(ApiReference, EveryDeclarationOfThePublicHeadersIsDocumented) {
    for (const char* name : {"vistrel.h", "zynvistrelgui.h"}) {
        const std::string header = readFile(std::string(ZYN_INCLUDE_DIR "/zyn/") + name);
        ASSERT_FALSE(header.empty()) << name;
        std::string report;
        const std::vector<std::string> gaps = undocumentedDeclarations(header);
        for (const std::string& g : gaps) report += "\n  " + g;
        EXPECT_TRUE(gaps.empty()) << name << ": " << gaps.size() << " undocumented declaration(s):" << report;
    }
}

// The declaration check itself: each kind of gap in a small header, and the forms that document.
TEST(ApiReference, TheDeclarationCheckFindsEachKindOfGap) {
    struct Case {
        const char* header;
        std::vector<std::string> gaps;
    };
    const Case cases[] = {
        {"#ifndef G_H\n#define G_H\n/** A. */\n#define A 1u\n#define B 2u /**< B */\n", {}},
        {"#ifndef G_H\n#define G_H\n#define A 1u\n", {"line 3: #define A 1u"}},
        {"/* plain */\n#define A 1u\n", {"line 2: #define A 1u"}},
        {"/** M.\n * more */\n#define M(a) \\\n    (a)\n", {}},
        {"/** T. */\ntypedef uint32_t T;\ntypedef void* U;\n", {"line 3: typedef void* U;"}},
        {"/** @addtogroup g\n * @{ */\n\ntypedef void* U;\n/** @} */\n#define A 1u\n",
         {"line 4: typedef void* U;", "line 6: #define A 1u"}},
        {"/** E. */\nenum E {\n    EA = 0, /**< a, and a text that goes on\n                 to a second "
         "line */\n"
         "    /** b */\n    EB = 1,\n    EC = 2\n};\n",
         {"line 7: EC = 2"}},
        {"enum E {\n    EA = 0 /**< a */\n};\n", {"line 1: enum E {"}},
        {"/** R. */\ntypedef struct R {\n    int a; /**< a */\n    union {\n        int b; /**< b */\n"
         "        char c[4];\n    } u;\n} R;\n",
         {"line 6: char c[4];", "line 7: } u;"}},
        {"#ifdef __cplusplus\nextern \"C\" {\n#endif\n/** F. */\nint f(int a,\n      int b);\n}\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(undocumentedDeclarations(c.header), c.gaps) << c.header;
}

TEST(ApiReference, EveryExportedFunctionIsDocumentedWithItsParametersAndReturn) {
    const std::string headers =
        readFile(ZYN_INCLUDE_DIR "/zyn/vistrel.h") + readFile(ZYN_INCLUDE_DIR "/zyn/zynvistrelgui.h");
    ASSERT_FALSE(headers.empty());
    std::vector<std::string> faults;
    std::size_t checked = 0;
    for (const char* library : {ZYN_SDK_LIBRARY, ZYN_GUI_LIBRARY}) {
        const std::set<std::string> functions = hosttest::definedSymbols(library, "T");
        EXPECT_FALSE(functions.empty()) << library;
        for (const std::string& name : functions) {
            ++checked;
            if (const std::string fault = documentationFault(headers, name); !fault.empty())
                faults.push_back(name + ": " + fault);
        }
    }
    // Guards against a vacuous pass: with few or no symbols listed, the loop would find no faults.
    EXPECT_GT(checked, 80u);
    std::string report;
    for (const std::string& f : faults) report += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " exported function(s) lack documentation:" << report;
}

// The check itself: each kind of gap is found in a small header.
TEST(ApiReference, TheCheckFindsEachKindOfGap) {
    struct Case {
        const char* header;
        const char* fault;
    };
    // Each header starts with a newline because the declaration pattern requires one. In the b[3]
    // case the names are a and b, "@param b " is found, and the result is " no @param a;".
    const Case cases[] = {
        {"\n/** Does it.\n * @param a the a\n * @return 0 */\nZYN_GUI_API int f(int a);", ""},
        {"\nZYN_GUI_API int g(int a);", "not declared"},
        {"\n/* Plain. @param a x @return 0 */\nZYN_GUI_API int f(int a);", "not a documentation block"},
        {"\n/** Does it.\n * @return 0 */\n\nint other;\nZYN_GUI_API int f(int a);",
         "no comment right above"},
        {"\n/** Does it.\n * @param a the a */\nZYN_GUI_API int f(int a);", "no @return"},
        {"\n/** Does it.\n * @param b the b\n * @return 0 */\nZYN_GUI_API int f(int a, uint32_t b[3]);",
         "no @param a"},
        {"\n/** Does it.\n * @param x gone\n * @return 0 */\nZYN_GUI_API int f(void);",
         "@param x names no parameter"},
    };
    for (const Case& c : cases) {
        const std::string fault = documentationFault(c.header, "f");
        // Searching for an empty text succeeds in any string, so the faultless case needs an exact
        // comparison.
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "") << c.header;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.header << " gave: " << fault;
    }
}

}  // namespace
