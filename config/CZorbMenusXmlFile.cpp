/*
 * Holds one host menus file as a node tree and writes it back. Load resets the tree and runs a
 * CZorbMenusXMLParser with a HostReading that notes where each node was read; on success it keeps
 * the parser's declaration, namespace, encoding, prolog count and first empty form, along with the
 * source text. Save first gives the file's empty form to unread items, separators, shortcuts and
 * formats. It then lets HostFileWriter rewrite against the kept source, and falls back to LayOut,
 * which builds the whole text from the tree. The Find methods search top-level menubars, menus and
 * shortcut lists, and report through out-parameters where the match sits.
 */
#include "config/CZorbMenusXmlFile.h"

#include <string>
#include <string_view>
#include <vector>

#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbMenusXMLParser.h"
#include "config/ConfigXml.h"
#include "config/HostFileWriter.h"
#include "config/HostSource.h"
#include "config/XmlMarkupScanner.h"
#include "foundation/FileLimits.h"

namespace {

// The longest byte-order mark, that of UTF-32.
constexpr int64_t kLongestMark = 4;

// Any top-level menubar, whatever its tag.
CZorbExtensionMenuBar* AsMenuBar(CZorbXmlObject* node) {
  return dynamic_cast<CZorbExtensionMenuBar*>(node);
}

// A top-level menubar tagged "menubar" or "formats".
CZorbExtensionMenuBar* AsMenuBarOrFormats(CZorbXmlObject* node) {
  CZorbExtensionMenuBar* menubar = AsMenuBar(node);
  // A node of the menubar kind may carry other tags; only these two tags make it a menubar here,
  // while AsMenuBar takes any.
  return menubar && (cfgxml::HasTag(menubar, u"menubar") || cfgxml::HasTag(menubar, u"formats"))
             ? menubar
             : nullptr;
}

CZorbExtensionShortcutList* AsShortcutList(CZorbXmlObject* node) {
  // A shortcut list must have both the kind and the tag "shortcutlist".
  auto* list = dynamic_cast<CZorbExtensionShortcutList*>(node);
  return list && cfgxml::HasTag(list, u"shortcutlist") ? list : nullptr;
}

// The first node that find locates below a top-level menubar that asBar
// accepts; menubar is the one it was found in.
template <class Node>
Node* FindBelowMenuBars(const CZorbTypedList<CZorbXmlObject*>& children,
                        CZorbExtensionMenuBar* (*asBar)(CZorbXmlObject*),
                        Node* (CZorbExtensionMenu::*find)(const CString&, CZorbExtensionMenu*&),
                        const CString& key, CZorbExtensionMenuBar*& menubar,
                        CZorbExtensionMenu*& parent) {
  // Both out-parameters start null, so a miss returns a null menubar; parent is handed to each
  // bar's find in turn.
  menubar = nullptr;
  parent = nullptr;
  for (CZorbXmlObject* child : children)
    if (CZorbExtensionMenuBar* bar = asBar(child))
      if (Node* found = (bar->*find)(key, parent)) {
        menubar = bar;
        return found;
      }
  return nullptr;
}

// Items, separators, shortcuts and formats that no reader made take the
// file's form; containers keep theirs (without one, an emptied container
// is written with its end tag on a line of its own, as before).
void TakeEmptyForm(CZorbXmlObject& root, CZorbXmlObject::EmptyForm form) {
  // The walk is depth-first with its own stack rather than recursion, and it visits every
  // descendant, including the children of containers.
  std::vector<CZorbXmlObject*> pending{&root};
  while (!pending.empty()) {
    CZorbXmlObject* node = pending.back();
    pending.pop_back();
    for (CZorbXmlObject* child : node->m_children) {
      if (!child) continue;
      // Only nodes of these four kinds still marked kUnread change. A node read with a form keeps
      // it, and containers are never touched.
      if (child->m_emptyForm == CZorbXmlObject::EmptyForm::kUnread &&
          (dynamic_cast<CZorbExtensionMenuItem*>(child) ||
           dynamic_cast<CZorbExtensionMenuSeparator*>(child) ||
           dynamic_cast<CZorbExtensionShortcut*>(child) ||
           dynamic_cast<CZorbExtensionServerFormat*>(child)))
        child->m_emptyForm = form;
      pending.push_back(child);
    }
  }
}

// The host writes the flag of a start tag as a bare word. Only the
// attribute is rewritten: a comment, an instruction or a section that
// holds the same text keeps it.
void WriteBareDynamic(CString& piece) {
  static constexpr std::u16string_view kValued = u"dynamic=\"true\"";
  static constexpr std::u16string_view kBare = u"dynamic";
  const std::u16string_view in(piece.Get() ? piece.Get() : u"",
                               static_cast<size_t>(piece.GetLength()));
  // Text without the valued form has nothing to rewrite and is left as it is.
  if (in.find(kValued) == std::u16string_view::npos) return;
  XmlMarkupScanner markup;
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    // The rewrite happens only inside a start tag at an attribute, so `<menuitem name="x"
    // dynamic="true"/>` becomes `<menuitem name="x" dynamic/>`.
    if (markup.state() == XmlMarkupScanner::State::kStartTag &&
        XmlMarkupScanner::AttributeAt(in, i, kValued)) {
      out += kBare;
      i += kValued.size();
      continue;
    }
    // Outside a match, the scanner steps over one piece and updates its state, so the same text
    // inside a quoted value or a comment is copied unchanged.
    const size_t taken = markup.Step(in, i);
    out += in.substr(i, taken);
    i += taken;
  }
  piece.Assign(out.data(), static_cast<uint32_t>(out.size()));
}

// Recursive; returns root itself when node is one of its direct children, so the result is the
// node's direct parent.
CZorbXmlObject* FindContainerBelow(CZorbXmlObject* root, const CZorbXmlObject* node) {
  for (CZorbXmlObject* child : root->m_children) {
    if (!child) continue;
    if (child == node) return root;
    if (CZorbXmlObject* found = FindContainerBelow(child, node)) return found;
  }
  return nullptr;
}

}  // namespace

CZorbMenusXmlFile::CZorbMenusXmlFile() = default;

// Children are deep-cloned and any that DeepClone returns null for are skipped. The open-element
// stack starts empty, since it matters only while a parse runs.
CZorbMenusXmlFile::CZorbMenusXmlFile(const CZorbMenusXmlFile& other)
    : CZorbXmlFile(),
      m_path(other.m_path),
      m_namespace(other.m_namespace),
      m_form(other.m_form),
      m_hostSource(other.m_hostSource),
      m_newEmptyForm(other.m_newEmptyForm),
      m_prologCount(other.m_prologCount),
      m_loadFailed(other.m_loadFailed) {
  m_xmlDecl = other.m_xmlDecl;
  m_encoding = other.m_encoding;
  for (const CZorbXmlObject* child : other.m_children)
    if (CZorbXmlObject* copy = cfgxml::DeepClone(child)) m_children.push_back(copy);
}

CZorbMenusXmlFile::~CZorbMenusXmlFile() = default;

CZorbXmlObject* CZorbMenusXmlFile::Clone() const {
  return new CZorbMenusXmlFile(*this);
}

void CZorbMenusXmlFile::GetTag(CString& tag) const {
  tag.Empty();
}

// Writes nothing; the file's text comes from LayOut.
void CZorbMenusXmlFile::BuildXml(int, CString&) const {}

int CZorbMenusXmlFile::Load(const char16_t* path, CZorbTypedList<CZorbString>*) {
  // Every field a parse sets is reset first, so nothing from an earlier load survives a failed
  // one.
  DeleteChildren();
  m_openElements.clear();
  m_xmlDecl.Empty();
  m_namespace.Empty();
  m_prologCount = 0;
  m_newEmptyForm = CZorbXmlObject::EmptyForm::kUnread;
  m_path = path;

  m_hostSource.reset();
  auto source = std::make_shared<HostSource>(HostSource::Reader::kMenus);
  source->ReadWithoutTree();
  HostReading reading;
  reading.m_source = source;
  int result;
  bool empty = false;
  {
    CZorbMenusXMLParser parser(this);
    parser.m_reading = &reading;
    parser.m_cancelled = m_cancelled;
    parser.KeepSource(false);
    result = parser.ParseFile(path, true);
    // A file read whole that holds no more than a byte-order mark is an
    // empty document: a removal of its last node leaves it so.
    empty = result == -1 && parser.ReadOutcome() == filelimit::Outcome::kRead &&
            parser.FileSize() <= kLongestMark;
    if (empty) result = parser.ParseSource(path, std::u16string(), true);
    if (result == 0) {
      m_xmlDecl = parser.m_xmlDecl;
      m_namespace = parser.m_xmlns;
      m_encoding = parser.m_encoding;
      // The parser leaves -1 when no root was seen; that counts as no prolog.
      m_prologCount = parser.m_prologCount > 0 ? parser.m_prologCount : 0;
      m_newEmptyForm = parser.m_firstEmptyForm;
      source->SetText(parser.TakeSource());
      source->SetCancelled(m_cancelled);
      m_hostSource = std::move(source);
    }
  }
  // The file's form is read only after a successful parse.
  if (result == 0) m_form.Read(path);
  // Written again in the encoding of its mark, if it has one.
  if (result == 0 && empty && m_form.m_mark) m_encoding = m_form.m_markEncoding;
  // A file that ends early can leave containers open on the stack; the stack is cleared so it
  // never outlives the parse.
  m_openElements.clear();
  // A tree cut short by a syntax error must never be written back.
  m_loadFailed = result != 0;
  if (m_loadFailed) DeleteChildren();
  return result;
}

void CZorbMenusXmlFile::WriteNode(const CZorbXmlObject& node, CString& out) {
  CString piece;
  node.BuildXml(0, piece);
  // (Comments and markup already hold the source's own text: the reader
  // undid its escapes.)
  WriteBareDynamic(piece);
  out += piece;
}

int CZorbMenusXmlFile::Save(const char16_t* path) {
  if (!path || m_loadFailed) return -1;
  // The empty form is given out before either way of writing, so both see the same forms.
  if (m_newEmptyForm != CZorbXmlObject::EmptyForm::kUnread) TakeEmptyForm(*this, m_newEmptyForm);
  if (m_hostSource) {
    HostFileWriter writer(*m_hostSource, HostSource::WriterFor(HostSource::Reader::kMenus), m_form);
    // When the writer yields no value, the file is laid out whole below.
    if (const std::optional<int> saved = writer.Save(*this, path, m_encoding, m_form.m_mark))
      return *saved;
  }
  CString text;
  LayOut(text);
  return WriteDocument(path, text, m_encoding, m_form.m_mark);
}

void CZorbMenusXmlFile::LayOut(CString& text) {
  text.Empty();
  if (m_newEmptyForm != CZorbXmlObject::EmptyForm::kUnread) TakeEmptyForm(*this, m_newEmptyForm);
  // The declaration goes first. Any child whose text starts with it is skipped below, so it is not
  // written twice.
  const bool declared = m_xmlDecl.GetLength() > 0;
  if (declared) {
    text += m_xmlDecl;
    text += cfgxml::kCR;
  }
  const bool rooted = m_namespace.GetLength() > 0;
  // A document-type line, or a comment, that stood before the root goes
  // before it again; nothing but those counts.
  int32_t prolog = 0;
  for (const CZorbXmlObject* child : m_children) {
    if (prolog >= m_prologCount) break;
    if (!dynamic_cast<const CZorbXmlMisc*>(child) && !dynamic_cast<const CZorbXmlComment*>(child))
      break;
    ++prolog;
  }
  const CString root = CString(u"<menus xmlns:QQString=\"") + cfgxml::MenusValue(m_namespace) +
                       CString(u"\">") + CString(u"\r");
  // Without a namespace no root element is written at all, so rootWritten starts true.
  bool rootWritten = !rooted;
  int32_t index = 0;
  for (const CZorbXmlObject* child : m_children) {
    // The root goes in just before the child at index prolog. With prolog 1, it comes after the
    // first child and before the second.
    if (!rootWritten && index++ >= prolog) {
      text += root;
      rootWritten = true;
    }
    if (!child) continue;
    CString piece;
    WriteNode(*child, piece);
    if (declared && piece.Find(m_xmlDecl.Get()) == 0) continue;
    text += piece;
  }
  // When there are no more children than the prolog holds, the root still goes in after them.
  if (!rootWritten) text += root;
  if (rooted) {
    text += u"</menus>";
    text += cfgxml::kCR;
  }
  m_form.Apply(text);
}

CZorbExtensionMenuBar* CZorbMenusXmlFile::FindMenuBar(const CString& id) const {
  for (CZorbXmlObject* child : m_children)
    if (CZorbExtensionMenuBar* menubar = AsMenuBarOrFormats(child))
      if (cfgxml::SameId(menubar->m_id, id)) return menubar;
  return nullptr;
}

CZorbExtensionMenu* CZorbMenusXmlFile::FindMenu(const CString& id, CZorbExtensionMenuBar*& menubar,
                                                CZorbExtensionMenu*& parent) const {
  menubar = nullptr;
  parent = nullptr;
  // An empty id finds nothing.
  if (id.GetLength() == 0) return nullptr;
  for (CZorbXmlObject* child : m_children) {
    // Menubars are searched below. A top-level node tagged "menu" is matched itself first and then
    // searched below.
    if (CZorbExtensionMenuBar* bar = AsMenuBar(child)) {
      if (CZorbExtensionMenu* found = bar->FindMenu(id, parent)) {
        menubar = bar;
        return found;
      }
    } else if (auto* menu = dynamic_cast<CZorbExtensionMenu*>(child);
               menu && cfgxml::HasTag(menu, u"menu")) {
      // A match at the top level leaves both menubar and parent null.
      if (cfgxml::SameId(menu->m_id, id)) return menu;
      if (CZorbExtensionMenu* found = menu->FindMenu(id, parent)) return found;
    }
  }
  // A miss clears parent, whatever the searches below left in it.
  parent = nullptr;
  return nullptr;
}

CZorbExtensionMenuItem* CZorbMenusXmlFile::FindMenuItem(const CString& id,
                                                        CZorbExtensionMenuBar*& menubar,
                                                        CZorbExtensionMenu*& parent) const {
  return FindBelowMenuBars(m_children, AsMenuBar, &CZorbExtensionMenu::FindMenuItem, id, menubar,
                           parent);
}

CZorbExtensionServerFormat* CZorbMenusXmlFile::FindFormat(const CString& id,
                                                          CZorbExtensionMenuBar*& menubar,
                                                          CZorbExtensionMenu*& parent) const {
  return FindBelowMenuBars(m_children, AsMenuBar, &CZorbExtensionMenu::FindFormat, id, menubar,
                           parent);
}

CZorbExtensionMenuSeparator* CZorbMenusXmlFile::FindSeparator(const CString& name,
                                                              CZorbExtensionMenuBar*& menubar,
                                                              CZorbExtensionMenu*& parent) const {
  // Separators are looked for only under bars tagged "menubar" or "formats", while items and
  // formats are looked for under any menubar.
  return FindBelowMenuBars(m_children, AsMenuBarOrFormats, &CZorbExtensionMenu::FindSeparator, name,
                           menubar, parent);
}

CZorbXmlComment* CZorbMenusXmlFile::FindComment(const CString& text,
                                                CZorbExtensionMenuBar*& menubar,
                                                CZorbExtensionMenu*& parent) const {
  menubar = nullptr;
  parent = nullptr;
  for (CZorbXmlObject* child : m_children) {
    // A comment is found inside a menubar or formats section, or as a top-level node. Only a
    // comment found inside a bar sets menubar.
    if (CZorbExtensionMenuBar* bar = AsMenuBarOrFormats(child)) {
      if (CZorbXmlComment* found = bar->FindComment(text, parent)) {
        menubar = bar;
        return found;
      }
    } else if (auto* comment = dynamic_cast<CZorbXmlComment*>(child);
               comment && cfgxml::SameComment(comment->m_comment, text)) {
      return comment;
    }
  }
  return nullptr;
}

CZorbExtensionShortcutList* CZorbMenusXmlFile::FindShortcutList(const CString& id) const {
  for (CZorbXmlObject* child : m_children)
    if (CZorbExtensionShortcutList* list = AsShortcutList(child))
      if (cfgxml::SameId(list->m_id, id)) return list;
  return nullptr;
}

CZorbExtensionShortcut* CZorbMenusXmlFile::FindShortcut(const CString& id,
                                                        CZorbExtensionShortcutList*& list) const {
  list = nullptr;
  for (CZorbXmlObject* child : m_children)
    if (CZorbExtensionShortcutList* candidate = AsShortcutList(child))
      if (CZorbExtensionShortcut* found = candidate->FindShortcut(id)) {
        list = candidate;
        return found;
      }
  return nullptr;
}

CZorbXmlComment* CZorbMenusXmlFile::FindComment(const CString& text,
                                                CZorbExtensionShortcutList*& list) const {
  list = nullptr;
  for (CZorbXmlObject* child : m_children) {
    // Only the direct children of a shortcut list are checked for comments.
    if (CZorbExtensionShortcutList* candidate = AsShortcutList(child)) {
      for (CZorbXmlObject* inner : candidate->m_children)
        if (auto* comment = dynamic_cast<CZorbXmlComment*>(inner);
            comment && cfgxml::SameComment(comment->m_comment, text)) {
          list = candidate;
          return comment;
        }
    } else if (auto* comment = dynamic_cast<CZorbXmlComment*>(child);
               comment && cfgxml::SameComment(comment->m_comment, text)) {
      return comment;
    }
  }
  return nullptr;
}

// Returns the node's direct parent, this for a top-level node, or null when the node is not in the
// tree.
CZorbXmlObject* CZorbMenusXmlFile::FindContainer(const CZorbXmlObject* node) {
  if (!node) return nullptr;
  return FindContainerBelow(this, node);
}
