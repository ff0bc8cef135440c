// The answers of the parameter database object, built from the indexed model.
#include <algorithm>
#include <cctype>

#include "outside/paramdb/param_database_object.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::paramdb {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Marks "no answer" with VT_NULL, as opposed to VT_EMPTY, which GetInfo kind 11 and SetInfo kinds
// 8 and 9 leave through VariantInit.
HRESULT PutNull(VARIANT* out) {
  VariantInit(out);
  out->vt = VT_NULL;
  return S_OK;
}

// The outcome is judged by the resulting type: anything other than VT_BSTR after the detach is
// reported as E_OUTOFMEMORY.
HRESULT PutText(VARIANT* out, const std::string& utf8) {
  VariantInit(out);
  com::Variant::Str(text::Utf8ToWide(utf8)).Detach(out);
  return out->vt == VT_BSTR ? S_OK : E_OUTOFMEMORY;
}

// Builds a one-dimensional BSTR array. The wide strings live in this vector until MakeBstrVector
// has built the array from them.
HRESULT PutList(VARIANT* out, const std::vector<std::string>& items) {
  VariantInit(out);
  std::vector<std::u16string> wide;
  wide.reserve(items.size());
  for (const auto& s : items) wide.push_back(text::Utf8ToWide(s));
  SAFEARRAY* a = com::MakeBstrVector(wide.data(), wide.size());
  if (!a) return E_OUTOFMEMORY;
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = a;
  return S_OK;
}

// A two-dimensional array: first index the field, second the row.
HRESULT PutTable(VARIANT* out, std::size_t fields, const Rows& rows) {
  // For 2 fields and 3 rows the array is 2 by 3, and cell (f, r) holds field f of row r. Rows
  // shorter than fields get empty strings. On a failed put the array is destroyed and out stays
  // VT_EMPTY.
  VariantInit(out);
  SAFEARRAYBOUND bounds[2];
  bounds[0].cElements = ULONG(fields);
  bounds[1].cElements = ULONG(rows.size());
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 2, bounds);
  if (!a) return E_OUTOFMEMORY;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t f = 0; f < fields; ++f) {
      LONG idx[2] = {LONG(f), LONG(r)};
      com::Bstr b(text::Utf8ToWide(f < rows[r].size() ? rows[r][f] : std::string()));
      // A null BSTR is replaced by an allocated empty one, so every cell holds a string.
      HRESULT hr = SafeArrayPutElement(a, idx, b.Get() ? b.Get() : com::Bstr(u"").Get());
      if (FAILED(hr)) {
        SafeArrayDestroy(a);
        return hr;
      }
    }
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = a;
  return S_OK;
}

// A condition text as the module reads it: nothing, one flag id or a list.
HRESULT PutFlagCondition(VARIANT* out, const std::string& condition, bool emptyIsBasic) {
  // A comma is appended so the last id is flushed too. Spaces are dropped and empty pieces are
  // skipped. So " 3, ,12" gives {"3","12"} as a list, "7" gives the text "7", and "" gives "BASIC"
  // or VT_NULL, depending on emptyIsBasic.
  std::vector<std::string> ids;
  std::string cur;
  for (char c : condition + ",") {
    if (c == ',') {
      if (!cur.empty()) ids.push_back(cur);
      cur.clear();
    } else if (c != ' ') {
      cur += c;
    }
  }
  if (ids.empty()) return emptyIsBasic ? PutText(out, "BASIC") : PutNull(out);
  if (ids.size() == 1) return PutText(out, ids[0]);
  return PutList(out, ids);
}

// Accepts digits only, at most 9 of them, so atol stays below 1,000,000,000 and cannot overflow a
// 32-bit long.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Joins the parts with the 0x1f separator, e.g. "de", 'E', "12" becomes "de\x1fE\x1f12". The same
// form is used when storing translations and when looking them up.
std::string Key(const std::string& language, char kind, const std::string& id) {
  return language + '\x1f' + kind + '\x1f' + id;
}

}  // namespace

// The index maps hold pointers into model_'s vectors, so model_ must not grow or be replaced after
// construction. The start language comes from the database, lowercased.
Catalog::Catalog(prd::Model model) : model_(std::move(model)) {
  language_ = text::LowerAnsi(model_.Terminal(prd::kPrdLanguage));
  for (const auto& e : model_.elements) {
    elements_[e.id] = &e;
    children_[e.parent].push_back(&e);
  }
  // The stable sort keeps the model's order among children with equal sortOrder.
  for (auto& [parent, list] : children_)
    std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->sortOrder < b->sortOrder; });
  for (const auto& p : model_.parameters) {
    parameters_[p.parIdx] = &p;
    byElement_[p.element].push_back(&p);
  }
  for (auto& [e, list] : byElement_)
    std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->sortOrder < b->sortOrder; });
  for (const auto& [id, values] : model_.switchGroups) switchGroups_[id] = &values;
  // Translation languages are lowercased, like language_, so lookups match regardless of case.
  for (const auto& t : model_.translations) translations_[Key(text::LowerAnsi(t.language), t.kind, t.id)] = t.text;
}

bool Catalog::SetLanguage(const std::string& code) {
  // For example, "de-AT" becomes "de-at". An empty code, a 17-character code or "de at" is
  // rejected, and the current language is left unchanged.
  if (code.empty() || code.size() > 16) return false;
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  language_ = text::LowerAnsi(code);
  return true;
}

bool Catalog::SetAmpereLevel(const std::string& level) {
  // Only "1" and "5" are accepted; the default is "1".
  if (level != "1" && level != "5") return false;
  ampere_ = level;
  return true;
}

const prd::Element* Catalog::FindElement(const std::string& id) const {
  // Text that is not a short decimal number is rejected before atol, so "abc" can never be read as
  // id 0.
  if (!IsNumber(id)) return nullptr;
  auto it = elements_.find(std::atol(id.c_str()));
  return it == elements_.end() ? nullptr : it->second;
}

const prd::Parameter* Catalog::FindParameter(const std::string& id) const {
  if (!IsNumber(id)) return nullptr;
  auto it = parameters_.find(std::atol(id.c_str()));
  return it == parameters_.end() ? nullptr : it->second;
}

std::vector<const prd::Element*> Catalog::Children(long id) const {
  // Id 0 means the terminal, whose children are stored under parent -1.
  auto it = children_.find(id == 0 ? -1 : id);
  return it == children_.end() ? std::vector<const prd::Element*>{} : it->second;
}

std::string Catalog::ElementName(const prd::Element& e) const {
  // Uses the translation of kind 'E' in the current language; without one, the element's own name
  // is returned.
  auto it = translations_.find(Key(language_, 'E', std::to_string(e.id)));
  return it == translations_.end() ? e.name : it->second;
}

std::string Catalog::ParameterText(char kind, long parIdx, const std::string& base) const {
  auto it = translations_.find(Key(language_, kind, std::to_string(parIdx)));
  return it == translations_.end() ? base : it->second;
}

// Returns "0" when the parameter's element is unknown or sits directly below the terminal.
std::string Catalog::LeafParentId(const prd::Parameter& p) const {
  auto it = elements_.find(p.element);
  if (it == elements_.end() || it->second->parent == -1) return "0";
  return std::to_string(it->second->parent);
}

// An access of 0 takes every parameter. Otherwise dir must contain the letter, so "RW" matches
// both 'R' and 'W'. No match gives VT_NULL.
HRESULT Catalog::ParameterList(long element, char access, VARIANT* out) const {
  Rows rows;
  auto it = byElement_.find(element);
  if (it != byElement_.end())
    for (const auto* p : it->second)
      if (!access || p->dir.find(access) != std::string::npos) rows.push_back({std::to_string(p->parIdx), p->flagId});
  return rows.empty() ? PutNull(out) : PutTable(out, 2, rows);
}

// A groupKind containing 'A' counts as per setting group. Parameters without an address are left
// out. Rows follow model_.parameters order.
HRESULT Catalog::TransferList(bool perGroup, char access, VARIANT* out) const {
  Rows rows;
  for (const auto& p : model_.parameters) {
    bool isPerGroup = p.groupKind.find('A') != std::string::npos;
    if (isPerGroup == perGroup && p.dir.find(access) != std::string::npos && !p.address.empty())
      rows.push_back({std::to_string(p.parIdx), p.flagId});
  }
  return rows.empty() ? PutNull(out) : PutTable(out, 2, rows);
}

// Kinds 5, 6 and 19 return a table even when it has no rows, while 4 and 8 give VT_NULL when
// empty. Unknown kinds return E_INVALIDARG.
HRESULT Catalog::GetInfo(long kind, VARIANT* out) const {
  switch (kind) {
    case 1: return PutText(out, model_.Terminal(prd::kPrdTerminalType));
    case 2: return PutText(out, language_);
    // Only the exact text "1" counts as in use; anything else, including empty, answers "0".
    case 3: return PutText(out, model_.Terminal(prd::kPrdOptionsUsed) == "1" ? "1" : "0");
    case 4: {
      Rows rows;
      for (const auto& p : model_.parameters) rows.push_back({std::to_string(p.parIdx), p.flagId});
      return rows.empty() ? PutNull(out) : PutTable(out, 2, rows);
    }
    case 5: {
      Rows rows;
      for (const auto& f : model_.optionFlags)
        if (!f.address.empty()) rows.push_back({std::to_string(f.id), f.address});
      return PutTable(out, 2, rows);
    }
    case 6: {
      Rows rows;
      for (const auto& s : model_.saveTypes) rows.push_back({s.key, s.address, s.code});
      return PutTable(out, 3, rows);
    }
    case 7: return PutText(out, model_.Terminal(prd::kPrdVersion));
    case 8: {
      std::vector<std::string> ids;
      for (const auto& f : model_.virtualFlags) ids.push_back(std::to_string(f.id));
      return ids.empty() ? PutNull(out) : PutList(out, ids);
    }
    case 9: return TransferList(false, 'R', out);
    case 10: return TransferList(true, 'R', out);
    case 11: {
      std::string v = model_.Terminal(prd::kPrdVectorSupport);
      // Without vector support, out is left VT_EMPTY rather than VT_NULL.
      if (v.empty()) {
        VariantInit(out);
        return S_OK;
      }
      return PutText(out, v);
    }
    case 12: return TransferList(false, 'W', out);
    case 13: return TransferList(true, 'W', out);
    case 14: {
      // Matches the language code without regard to case. An unlisted code is answered with the
      // code itself.
      for (const auto& [code, name] : model_.languages)
        if (text::EqualsNoCase(code, language_)) return PutText(out, name);
      return PutText(out, language_);
    }
    case 15: {
      std::vector<std::string> codes;
      for (const auto& l : model_.languages) codes.push_back(l.first);
      return PutList(out, codes);
    }
    case 16: return PutNull(out);
    case 17: {
      std::vector<std::string> blocks;
      // Collects distinct function blocks in element order. A single block comes back as text,
      // several as a list.
      for (const auto& e : model_.elements)
        if (!e.functionBlock.empty() && std::find(blocks.begin(), blocks.end(), e.functionBlock) == blocks.end())
          blocks.push_back(e.functionBlock);
      if (blocks.empty()) return PutNull(out);
      return blocks.size() == 1 ? PutText(out, blocks[0]) : PutList(out, blocks);
    }
    case 18: {
      std::string id = model_.Terminal(prd::kPrdAmpereParameter);
      if (id.empty()) return PutNull(out);
      // The order is the parameter id, then the value for 5, then the value for 1.
      return PutList(out, {id, model_.Terminal(prd::kPrdAmpereValue5), model_.Terminal(prd::kPrdAmpereValue1)});
    }
    case 19: {
      Rows rows;
      for (const auto& c : model_.codes) rows.push_back({c.name, c.address});
      return PutTable(out, 2, rows);
    }
    case 20: return PutText(out, model_.Terminal(prd::kPrdSettingGroups));
    default: return E_INVALIDARG;
  }
}

HRESULT Catalog::Query(long kind, const std::string& id, VARIANT* out) const {
  // "0" names the terminal and skips the element lookup.
  bool top = id == "0";
  const prd::Element* e = top ? nullptr : FindElement(id);
  switch (kind) {
    // Kinds that work on an element reject unknown ids here. Kinds 7, 9 and 10 resolve the id
    // themselves.
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 11: case 12:
      if (!top && !e) return E_INVALIDARG;
      break;
    default: break;
  }
  // The terminal maps to 0, which Children turns into the key -1.
  long elementId = top ? 0 : (e ? e->id : 0);
  switch (kind) {
    case 0: {
      auto kids = Children(elementId);
      if (kids.empty()) return PutNull(out);
      // A single child is answered as text, not as a one-element list.
      if (kids.size() == 1) return PutText(out, std::to_string(kids[0]->id));
      std::vector<std::string> ids;
      for (auto* k : kids) ids.push_back(std::to_string(k->id));
      return PutList(out, ids);
    }
    // The terminal has no condition, so it answers "BASIC".
    case 1: return PutFlagCondition(out, top ? std::string() : e->condition, true);
    case 2: return top ? PutNull(out) : ParameterList(elementId, 0, out);
    case 11: return top ? PutNull(out) : ParameterList(elementId, 'R', out);
    case 12: return top ? PutNull(out) : ParameterList(elementId, 'W', out);
    case 3: return top ? PutNull(out) : PutText(out, e->saveTypes);
    case 4: return top ? PutNull(out) : PutText(out, e->functionBlock);
    case 5: return PutText(out, top ? model_.Terminal(prd::kPrdTerminalType) : ElementName(*e));
    case 6: return PutText(out, std::to_string(Children(elementId).size()));
    case 7: {
      // For kind 7 the id is a parameter index, not an element id.
      const prd::Parameter* p = FindParameter(id);
      if (!p) return E_INVALIDARG;
      auto it = elements_.find(p->element);
      if (it == elements_.end()) return E_INVALIDARG;
      return PutTable(out, 2, {{ElementName(*it->second), LeafParentId(*p)}});
    }
    case 8:
      if (top) return PutNull(out);
      return PutTable(out, 2, {{ElementName(*e), e->parent == -1 ? "0" : std::to_string(e->parent)}});
    case 9: {
      long flag = std::atol(id.c_str());
      for (const auto& f : model_.virtualFlags)
        if (f.id == flag) return PutFlagCondition(out, f.condition, false);
      return E_INVALIDARG;
    }
    case 10: {
      // Resolution order is terminal, element id, parameter id, then function block name ignoring
      // case. A number that is both an element and a parameter resolves as the element.
      if (top) return PutText(out, "0");
      if (e) return PutText(out, std::to_string(e->id));
      if (const prd::Parameter* p = FindParameter(id)) return PutText(out, std::to_string(p->element));
      for (const auto& el : model_.elements)
        if (!el.functionBlock.empty() && text::EqualsNoCase(el.functionBlock, id)) return PutText(out, std::to_string(el.id));
      return PutNull(out);
    }
    default: return E_INVALIDARG;
  }
}

// Kinds 8 and 9 change state and leave out VT_EMPTY. Kinds 2 and 10 take a name, and the rest take
// a parameter id.
HRESULT Catalog::SetInfo(long kind, const std::string& value, VARIANT* out) {
  switch (kind) {
    case 8:
      if (!SetLanguage(value)) return E_INVALIDARG;
      VariantInit(out);
      return S_OK;
    case 9:
      if (!SetAmpereLevel(value)) return E_INVALIDARG;
      VariantInit(out);
      return S_OK;
    case 2: {
      auto it = switchGroups_.find(value);
      // An unknown or empty switch group answers VT_NULL, not an error.
      if (it == switchGroups_.end() || it->second->empty()) return PutNull(out);
      Rows rows;
      for (const auto& v : *it->second) rows.push_back({v.value, v.text});
      return PutTable(out, 2, rows);
    }
    case 10: {
      for (const auto& f : model_.optionFlags)
        if (f.name == value || std::to_string(f.id) == value) return PutText(out, std::to_string(f.id));
      for (const auto& f : model_.virtualFlags)
        if (f.name == value || std::to_string(f.id) == value) return PutText(out, std::to_string(f.id));
      return E_INVALIDARG;
    }
    default: break;
  }
  const prd::Parameter* p = FindParameter(value);
  switch (kind) {
    case 1: return p ? PutText(out, p->hideCondition) : E_INVALIDARG;
    case 4: {
      if (!p) return E_INVALIDARG;
      Rows rows;
      // One row per definition row, with the parameter's shared fields repeated in each.
      for (const auto& r : p->rows) rows.push_back({r.condition, value, p->dir, p->address, p->typeCode});
      return PutTable(out, 5, rows);
    }
    case 5: {
      if (!p) return E_INVALIDARG;
      Rows rows;
      for (const auto& r : p->rows)
        rows.push_back({r.condition, value, p->dir, r.nameParIdx, ParameterText('P', p->parIdx, r.name),
                        ParameterText('D', p->parIdx, r.description), r.unit, r.type, r.range, r.step, r.switchGroup,
                        r.flagSelector});
      return PutTable(out, 12, rows);
    }
    case 6:
      // An unknown parameter gives VT_NULL here, whereas kinds 1, 4, 5 and 7 fail with
      // E_INVALIDARG.
      if (!p) return PutNull(out);
      return PutTable(out, 3, {{ParameterText('P', p->parIdx, p->rows.empty() ? std::string() : p->rows[0].name),
                                p->rows.empty() ? std::string() : p->rows[0].switchGroup, p->groupKind}});
    case 7: return p ? PutText(out, p->groupKind) : E_INVALIDARG;
    default: return E_INVALIDARG;
  }
}

HRESULT Catalog::QueryList(long kind, const std::vector<std::string>& ids, VARIANT* out) const {
  switch (kind) {
    case 18: {
      Rows rows;
      // Walks parameters_, so rows come in ascending parameter index. Only the first definition
      // row's switch group counts, and unknown groups are skipped.
      for (const auto& [idx, p] : parameters_) {
        if (p->rows.empty() || p->rows[0].switchGroup.empty()) continue;
        auto it = switchGroups_.find(p->rows[0].switchGroup);
        if (it == switchGroups_.end()) continue;
        for (const auto& v : *it->second) rows.push_back({std::to_string(idx), v.value, v.text});
      }
      return PutTable(out, 3, rows);
    }
    case 21: {
      Rows rows;
      // Unknown ids and parameters without rows are skipped. "S" marks a first row that has a
      // switch group.
      for (const auto& id : ids) {
        const prd::Parameter* p = FindParameter(id);
        if (!p || p->rows.empty()) continue;
        rows.push_back({id, ParameterText('P', p->parIdx, p->rows[0].name), p->rows[0].switchGroup.empty() ? "" : "S",
                        p->groupKind, LeafParentId(*p)});
      }
      return rows.empty() ? PutNull(out) : PutTable(out, 5, rows);
    }
    default: return E_INVALIDARG;
  }
}

}  // namespace tqv::paramdb
