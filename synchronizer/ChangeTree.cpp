/*
 * Builds the change tree as a flat vector of nodes that point to their parent by index, so an
 * index stays valid while nodes are only appended. Build asks SectionsOf for the changed
 * parameters' sections, walks each section up to its top with AddSelectPath, and adds that path
 * from the top down under the root. Add reuses a node with the same key, so shared upper sections
 * become one node. SectionReplacements turns a node key back into a section and pairs that
 * section's parameters with the run's records.
 */
#include "synchronizer/ChangeTree.h"

#include <set>

#include "synchronizer/ModuleQueries.h"

namespace synchronizer {

std::vector<PathElement> AddSelectPath(tqv::sql::Database& db, const std::string& sectionId) {
  std::vector<PathElement> path;
  std::set<std::string> visited;
  std::string id = sectionId;
  try {
    // The visited set stops a loop in the parent links: for A -> B -> A, the second A fails to
    // insert and the walk ends after B.
    while (id != "-1" && visited.insert(id).second) {
      std::optional<SectionRow> row = SectionRowOf(db, id);
      if (!row) break;
      path.push_back({row->id, row->text});
      if (!row->parent) break;
      id = *row->parent;
    }
  } catch (const tqv::sql::SqlError&) {
    // The walk ends with the path collected so far.
  }
  return path;
}

// A linear search, so each Add costs one pass over the nodes.
int ChangeTree::Find(const std::string& key) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].key == key) return static_cast<int>(i);
  return -1;
}

int ChangeTree::Add(const std::string& key, const std::string& text, int parent) {
  // A key that is there already is the tree's duplicate-key case: the node
  // stays as it is and the next level goes under it.
  if (int existing = Find(key); existing >= 0) return existing;
  nodes_.push_back({key, text, parent, false});
  // Marking the parent is what lets the report skip inner nodes and print only the leaves.
  if (parent >= 0) nodes_[parent].hasChildren = true;
  return static_cast<int>(nodes_.size()) - 1;
}

void ChangeTree::Build(tqv::sql::Database& db, const std::vector<std::string>& changedParameters) {
  nodes_.clear();
  // nodes_ was just cleared, so the root is always index 0, even when no parameters changed.
  const int root = Add(kRootKey, kRootKey, -1);
  if (changedParameters.empty()) return;
  try {
    // SectionsOf returns rows ordered by section, so rows of one section come together; previous
    // lets them share a single path walk.
    std::optional<std::string> previous = std::string("-100");
    for (const ParameterSection& row : SectionsOf(db, changedParameters)) {
      if (row.sectionId == previous) continue;
      previous = row.sectionId;
      if (!row.sectionId) continue;  // a Null section has no path
      const std::vector<PathElement> path = AddSelectPath(db, *row.sectionId);
      int parent = root;
      // The path runs from the section up, so it is read in reverse. For [C, B, A] with A on top,
      // A goes under the root, B under A and C under B, and each Add returns the index to hang the
      // next level on.
      for (auto it = path.rbegin(); it != path.rend(); ++it) parent = Add(kNodeKeyPrefix + it->id, it->text, parent);
    }
  } catch (const tqv::sql::SqlError&) {
    // The build ends here; the nodes added so far stay.
  }
}

std::string ChangeTree::FullPath(int index) const {
  std::string path;
  // Climbs the parent links, putting each text in front. Root "ROOT", then "Top", then "Sub" gives
  // "ROOT\Top\Sub".
  for (int i = index; i >= 0; i = nodes_[i].parent) path = path.empty() ? nodes_[i].text : nodes_[i].text + "\\" + path;
  return path;
}

std::string ChangeTree::SectionOfKey(const std::string& key) {
  const std::string prefix = kNodeKeyPrefix;
  // "NODE:12" gives "12"; a key without the prefix, such as "ROOT", gives "".
  return key.compare(0, prefix.size(), prefix) == 0 ? key.substr(prefix.size()) : std::string();
}

std::vector<ReplacementRow> SectionReplacements(tqv::sql::Database& db, const std::string& nodeKey,
                                                const RunLists& lists) {
  std::vector<ReplacementRow> rows;
  const std::string section = ChangeTree::SectionOfKey(nodeKey);
  if (nodeKey == kRootKey || section.empty() || lists.changedParameters.empty()) return rows;
  for (const SectionParameter& p : ParametersOfSection(db, section)) {
    // A record belongs to a parameter only when the two parIdx texts are equal. A parameter with
    // no records adds no row.
    for (const ReplacementRecord& r : lists.records)
      if (r.parIdx == p.parIdx) rows.push_back({p.name, r.settingGroup, r.replaced, r.newValue});
  }
  return rows;
}

}  // namespace synchronizer
