/*
 * Decodes self-ID packets into nodes and links them into a tree whose root is the node of the last
 * packet. The node list owns the nodes; the root and the child lists are plain pointers into it,
 * so load() and clear() invalidate node pointers held elsewhere.
 */
#include "ui/pages/topologytree.h"

#include <algorithm>
#include <deque>

namespace {
// The count must stay below 32, or the shift is undefined.
std::uint32_t bits(std::uint32_t q, int low, int count) {
    return (q >> low) & ((1u << count) - 1u);
}
}  // namespace

void TopologyTree::clear() {
    root_ = nullptr;
    nodes_.clear();
}

void TopologyTree::load(const std::uint32_t* map, std::size_t quadlets) {
    clear();
    if (!map) return;
    std::size_t i = 0;
    while (i < quadlets) {
        const std::uint32_t q = map[i++];
        auto node = std::make_unique<TopologyNode>();
        node->physicalId = bits(q, 0, 6);
        node->linkActive = bits(q, 14, 1) != 0;
        std::vector<std::uint32_t> ports = {bits(q, 30, 2), bits(q, 28, 2), bits(q, 26, 2)};
        bool more = bits(q, 24, 1) != 0;
        while (more && i < quadlets) {  // extended packets, as many as the map holds
            const std::uint32_t e = map[i++];
            for (int low : {8, 22, 20, 18, 16, 30, 28, 26}) ports.push_back(bits(e, low, 2));
            more = bits(e, 24, 1) != 0;
        }
        for (std::uint32_t status : ports) {
            // Absent ports are dropped, so later indices count present ports only: statuses 3, 0,
            // 2 become {3, 2}.
            if (status == NotPresent) continue;
            node->portStates.push_back(status);
            if (status == Child) ++node->childCount;
        }
        node->portErrors.assign(node->portStates.size(), 0);
        nodes_.push_back(std::move(node));
    }
    build();
}

// Links children to parents by ascending ID. List a holds nodes with child ports, b those ready to
// be adopted. With leaves 0 and 1, node 2 with two child ports and root 3, node 2 takes 0 and 1,
// moves to the front of b and ends up under the root.
void TopologyTree::build() {
    if (nodes_.empty()) return;
    root_ = nodes_.back().get();
    std::deque<TopologyNode*> a, b;
    for (std::size_t i = 0; i + 1 < nodes_.size(); ++i)
        (nodes_[i]->childCount > 0 ? a : b).push_back(nodes_[i].get());
    while (!a.empty() && !b.empty()) {
        TopologyNode* x = a.front();
        std::vector<TopologyNode*> t;
        while (!b.empty() && b.front()->physicalId < x->physicalId) {
            t.push_back(b.front());
            b.pop_front();
        }
        // The last c of them are X's children; a map that promises more than it holds gives fewer.
        const std::size_t c = std::min(t.size(), static_cast<std::size_t>(x->childCount));
        x->children.assign(t.end() - static_cast<std::ptrdiff_t>(c), t.end());
        x->childCount = static_cast<int>(c);
        b.push_front(x);
        // The nodes not adopted go back in front of x, which keeps b in ascending order for the
        // next round.
        for (std::size_t k = t.size() - c; k-- > 0;) b.push_front(t[k]);
        a.pop_front();
    }
    root_->children.assign(b.begin(), b.end());
    root_->childCount = static_cast<int>(root_->children.size());
}

TopologyNode* TopologyTree::find(std::uint32_t physicalId) const {
    for (const auto& n : nodes_)
        if (n->physicalId == physicalId) return n.get();
    return nullptr;
}

int TopologyTree::depth() const {
    if (!root_) return 0;
    int rows = 0;
    std::vector<TopologyNode*> row{root_};
    std::size_t seen = 0;
    // Counting the nodes seen bounds the walk by the number of nodes held.
    while (!row.empty() && seen < nodes_.size()) {
        ++rows;
        seen += row.size();
        std::vector<TopologyNode*> next;
        for (TopologyNode* n : row) next.insert(next.end(), n->children.begin(), n->children.end());
        row.swap(next);
    }
    return rows;
}
