#pragma once
// Names the parser met before their objects may have been declared, and
// the step that resolves them once the whole file is read (internal).
#include <string>
#include <vector>

#include "outside/dialogkit/kit_model.h"

namespace dmkit {

struct PendingNames {
  // A resource named as an attribute value ("font FoText", "title StTitle").
  struct Resource {
    DM_ID object = 0;
    DM_Attr attr = DM_Attr::font;
    std::string name;
    int line = 0;
  };
  // A function named by "func".
  struct Function {
    DM_ID object = 0;
    std::string name;
    int line = 0;
  };
  // A rule named by "on ... run RULE": the handler's rule is that rule.
  struct HandlerRule {
    DM_ID object = 0;
    size_t handler = 0;
    std::string name;
    int line = 0;
  };
  std::vector<Resource> resources;
  std::vector<Function> functions;
  std::vector<HandlerRule> handlerRules;
};

// Resolves every pending name and every name in the rules; false after
// Fail for each name that is not declared (or of the wrong class) and each
// call whose argument count differs from the declaration.
bool LinkDialog(const PendingNames& pending, const std::string& fileName);

}  // namespace dmkit
