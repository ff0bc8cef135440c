#pragma once
// The change tree: the sections of the module's section tree ([SELECT(T)])
// that hold parameters whose values were replaced, under one root node, in
// the order the nodes were added (the order of the window's tree and of the
// report). The window mirrors it in its tree view.
#include <string>
#include <vector>

#include "platform/sql/database.h"
#include "synchronizer/RunState.h"

namespace synchronizer {

inline constexpr const char* kRootKey = "ROOT";
inline constexpr const char* kNodeKeyPrefix = "NODE:";

struct TreeNode {
  std::string key;   // "ROOT" or "NODE:" + Select_ID
  std::string text;  // "ROOT" or Select
  int parent = -1;   // index of the parent node; -1 for the root
  bool hasChildren = false;
};

// One element of a section's path: Select_ID and Select.
struct PathElement {
  std::string id;
  std::string text;
};

// The path from a section up to its top section (the section first). The
// walk ends at "-1", at an identifier without a row, at a Null parent, at a
// query error, or where an identifier comes round again.
std::vector<PathElement> AddSelectPath(tqv::sql::Database& db, const std::string& sectionId);

class ChangeTree {
 public:
  // Builds the tree for the changed parameters: the root, then for each
  // section of them (in SectionID order) its path from the top section
  // down, a node already there (same key) taken as it is. A query error
  // ends the build; the nodes added so far stay.
  void Build(tqv::sql::Database& db, const std::vector<std::string>& changedParameters);
  void Clear() { nodes_.clear(); }

  const std::vector<TreeNode>& nodes() const { return nodes_; }
  bool empty() const { return nodes_.empty(); }
  // The texts from the root down to the node, joined by "\".
  std::string FullPath(int index) const;
  // The section identifier of a section node's key; "" for the root.
  static std::string SectionOfKey(const std::string& key);

 private:
  int Find(const std::string& key) const;
  int Add(const std::string& key, const std::string& text, int parent);

  std::vector<TreeNode> nodes_;
};

// The list of a section: one row per replacement of its parameters.
struct ReplacementRow {
  std::string parameterName;
  std::string settingGroup;
  std::string replaced;
  std::string newValue;
};
// The replacements of the parameters of a section, the parameters in the
// database's order, each with its records in run order. Empty for the root
// or when nothing was changed. Query errors throw tqv::sql::SqlError.
std::vector<ReplacementRow> SectionReplacements(tqv::sql::Database& db, const std::string& nodeKey,
                                                const RunLists& lists);

}  // namespace synchronizer
