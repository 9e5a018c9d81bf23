#include "runtime/occurrences.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace zor::runtime {

namespace {

// The names as a trie with failure links: a state is the longest name prefix that ends
// the text read so far; its failure link is the next shorter prefix that does too.
struct Matcher {
    struct Node {
        std::vector<std::pair<unsigned char, int>> next;  // sorted by character
        int fail = 0;
    };
    std::vector<Node> nodes{1};
    std::array<int, 256> root_next{};  // the root's moves, dense: most text stays near it

    int child(int state, unsigned char c) const {
        if (state == 0) return root_next[c];
        const auto& n = nodes[state].next;
        auto it = std::lower_bound(n.begin(), n.end(), std::make_pair(c, 0));
        return it != n.end() && it->first == c ? it->second : -1;
    }

    int add(const std::string& name) {
        int state = 0;
        for (unsigned char c : name) {
            int to = state == 0 ? (root_next[c] > 0 ? root_next[c] : -1) : child(state, c);
            if (to < 0) {
                to = static_cast<int>(nodes.size());
                nodes.emplace_back();
                if (state == 0) {
                    root_next[c] = to;
                } else {
                    auto& n = nodes[state].next;
                    n.insert(std::lower_bound(n.begin(), n.end(), std::make_pair(c, 0)),
                             std::make_pair(c, to));
                }
            }
            state = to;
        }
        return state;
    }

    // Breadth-first: each node's failure link is set from its parent's. Returns the
    // order, shallow to deep.
    std::vector<int> link() {
        std::vector<int> order;
        order.reserve(nodes.size());
        for (int to : root_next)
            if (to > 0) order.push_back(to);
        for (size_t i = 0; i < order.size(); ++i) {
            int state = order[i];
            for (const auto& [c, to] : nodes[state].next) {
                int f = nodes[state].fail;
                while (f != 0 && child(f, c) < 0) f = nodes[f].fail;
                int g = child(f, c);
                nodes[to].fail = g > 0 && g != to ? g : 0;
                order.push_back(to);
            }
        }
        return order;
    }

    int step(int state, unsigned char c) const {
        while (state != 0) {
            int to = child(state, c);
            if (to >= 0) return to;
            state = nodes[state].fail;
        }
        return root_next[c];
    }
};

}  // namespace

std::vector<int> count_occurrences(const std::string& text, const std::vector<std::string>& names,
                                   int cap) {
    Matcher m;
    std::vector<int> ends(names.size());
    for (size_t i = 0; i < names.size(); ++i) ends[i] = m.add(names[i]);
    std::vector<int> order = m.link();

    // Each text position counts once at the longest prefix ending there; the counts then
    // flow, deepest first, along the failure links to every shorter name ending there too.
    std::vector<int64_t> hits(m.nodes.size(), 0);
    int state = 0;
    for (unsigned char c : text) {
        state = m.step(state, c);
        ++hits[state];
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) hits[m.nodes[*it].fail] += hits[*it];

    std::vector<int> counts(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // The root stands for the empty name: it matches at every place of the text.
        int64_t n = ends[i] == 0 ? static_cast<int64_t>(text.size()) + 1 : hits[ends[i]];
        counts[i] = static_cast<int>(std::min<int64_t>(n, cap));
    }
    return counts;
}

}  // namespace zor::runtime
