// Rebuilding an export's operators: the tree is walked again from each root as the
// export wrote it (op_ids, op_n_children and links in parallel), then every new
// operator takes its parameters, in visit order, from the streams its type's layout
// names, and then its animations. Operators are linked to their inputs directly (the
// export has no grid), then validated as the editor validates them.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/operator.h"
#include "player/export_blob.h"
#include "player/exported_scripts.h"

struct PlayerGraph {
    std::vector<std::unique_ptr<Operator>> operators;  // the new visits, in visit order
    std::vector<Operator*> visits;                     // every visit; a repeat names its first
    std::vector<Operator*> roots;                      // in the export's order: ":loader", ":root"
};

// Rebuilds the graph of blob; "Code" rows call function n of scripts (an empty slot when
// there is none). False with a message on any data the export cannot have written:
// unknown types, counts or links out of range, streams too short or too long.
bool rebuild_graph(const ExportBlob& blob, std::span<const ExportedScript> scripts, PlayerGraph& out,
                   std::string& error);

// Validates every root (inputs against their type's rules, blocks linked); false with
// the position of the first root that is not valid.
bool validate_roots(PlayerGraph& graph, std::string& error);

// Once per frame before evaluation: carries changed flags from inputs to consumers.
void invalidate_graph(PlayerGraph& graph);
