// The API reference is complete: every function the two shared libraries export is declared in a
// public header with a documentation block that names each of its parameters and its return.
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
