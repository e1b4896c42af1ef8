// The bus tree rebuilt from the self-ID packets of the topology map. Every walk is bounded by the
// packets and nodes it holds, so a short or inconsistent map gives a smaller tree, never a fault.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/pages/topologynode.h"

class TopologyTree {
  public:
    // Port status values.
    enum : std::uint32_t { NotPresent = 0, NotConnected = 1, Parent = 2, Child = 3 };

    // Decodes the packets (one quadlet each, packet #0 then its extended packets) and builds the tree.
    void load(const std::uint32_t* map, std::size_t quadlets);
    void clear();

    TopologyNode* root() const { return root_; }
    const std::vector<std::unique_ptr<TopologyNode>>& nodes() const { return nodes_; }  // in map order
    TopologyNode* find(std::uint32_t physicalId) const;
    // Rows: 1 for a lone root, 0 for no tree.
    int depth() const;
    // Breadth-first from the root: the first node for which hit() is true.
    template <class Hit>
    TopologyNode* firstBreadthFirst(Hit hit) const;

  private:
    void build();

    std::vector<std::unique_ptr<TopologyNode>> nodes_;
    TopologyNode* root_ = nullptr;
};

template <class Hit>
TopologyNode* TopologyTree::firstBreadthFirst(Hit hit) const {
    if (!root_) return nullptr;
    std::vector<TopologyNode*> queue{root_};
    for (std::size_t i = 0; i < queue.size() && i < nodes_.size(); ++i) {
        if (hit(*queue[i])) return queue[i];
        for (TopologyNode* c : queue[i]->children) queue.push_back(c);
    }
    return nullptr;
}
