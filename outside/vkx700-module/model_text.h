#pragma once
// The readable description of a relay model, turned into a prd::Model.
//
// One statement per line, fields separated by "|" (blanks around them are
// dropped), "#" starts a comment line:
//   terminal <Key> = <Value>
//   language <code> | <name>
//   flag     <id> | <name> | <address> | <group> | <value of a new instance>
//   virtual  <id> | <name> | <flag ids, "," separated: set when any is set>
//   switch   <id> | <value>=<text>; <value>=<text>; ...
//   savetype <key> | <address> | <code>
//   code     <name> | <address>                      (ten, in handshake order)
//   element  <id> | <parent id or -> | <name> | <save types> | <function block> | <flag ids> [| de=<name>]
//   param    <id> | <type> | <access> | <unit> | <range> | <step> | <default> | <name> | <description>
//            [| attribute=value ...]                 (belongs to the last element)
//   row      <condition> | <range> | <step> | <default>   (a further definition row of the last param)
//   for <var> = <first>..<last>  ...  end            (repeats the lines between)
// Inside a repetition "{n}" is the number, "{n2}" the number with two digits
// and "{a,b,c}" the item of the list for that turn.
// Param attributes: sw=<switch group>, flag=<option flag id>, cond=<condition of
// the first row>, only=<condition that must hold to show it>, namepar=<param id>,
// sel=<flag name>=<value> (second row when the flag has another value),
// group=A|- (one value per setting group or not; default: the element's save
// types contain "A"), addr=<address>, code=<transfer type code>, de=<name>.
#include <string>
#include <string_view>
#include <vector>

#include "outside/paramdb/prd_model.h"

namespace tqv::module {

struct ParseResult {
  prd::Model model;
  std::vector<std::string> errors;  // "line N: ..." ; empty when the text was sound
};

ParseResult ParseModelText(std::string_view text);

}  // namespace tqv::module
