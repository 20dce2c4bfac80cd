/*
 * Builds and holds the engine's registry of host products and the start-up that fills it, with the
 * message helpers and the registry look-ups the rest of the engine calls. Init runs InitTokens,
 * reads the derived products, hands the system tokens to the product class, then appends hosts
 * from the messaging registry, the derived-products file and the built-in lines, and initialises
 * each one. Products sit in m_products in creation order, and the searches run from the last back
 * to the first. The makers set through the static Set...Maker functions live in function-local
 * statics shared by every engine: the own-product maker is read by the constructor, the others by
 * Init. ProductToken answers the token code's look-ups, through a ProductTokenMemo when one is
 * current.
 */
#include "engine/CZorbPlexar.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/CZorbHostLines.h"
#include "engine/ProductTokenMemo.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/MessageText.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "messaging/ArborTalkConnector.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Utf.h"
#include "products/CZorbCommonProduct.h"
#include "products/CZorbProduct.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

namespace {

// Extension-type code to the string id of its label.
constexpr std::pair<int, unsigned int> kTypeLabels[] = {
    {0, msg::label::kExtension},
    {1, msg::label::kCommand},
    {2, msg::label::kObject},
    {3, msg::label::kBehavior},
    {4, msg::label::kBrowserProfile},
    {5, msg::label::kTranslator},
    {6, msg::label::kDictionary},
    {7, msg::label::kEncoding},
    {8, msg::label::kFloatingPanel},
    {9, msg::label::kPropertyInspector},
    {10, msg::label::kJavaScriptExtension},
    {11, msg::label::kQuery},
    {12, msg::label::kTemplate},
    {13, msg::label::kThirdPartyTags},
    {14, msg::label::kPlugIn},
    {15, msg::label::kServerBehavior},
    {16, msg::label::kServerFormat},
    {17, msg::label::kDataSource},
    {18, msg::label::kServerModel},
    {19, msg::label::kSuite},
    {20, msg::label::kReport},
    {21, msg::label::kLumenButtonTemplate},
    {22, msg::label::kQuickmold},
    {23, msg::label::kOrvian},
    {24, msg::label::kLesson},
    {25, msg::label::kSample},
    {26, msg::label::kUtility},
    {27, msg::label::kLibrary},
    {28, msg::label::kStyle},
    {29, msg::label::kTexture},
    {30, msg::label::kNubbin},
    {31, msg::label::kPattern},
    {32, msg::label::kKeyboardShortcuts},
    {33, msg::label::kForgelineObject},
    {34, msg::label::kPublishTemplate},
    {35, msg::label::kLumenComponent},
    {36, msg::label::kLumenCustomAction},
    {37, msg::label::kLumenPanel},
    {38, msg::label::kLumenImporter},
    {39, msg::label::kLumenTemplate},
    {40, msg::label::kTagLibrary},
    {41, msg::label::kTagImporter},
    {42, msg::label::kColoringScheme},
    {43, msg::label::kDocumentType},
    {44, msg::label::kCodeHint},
    {45, msg::label::kCodeSnippet},
    {46, msg::label::kSite},
    {47, msg::label::kToolbar},
    {48, msg::label::kHelpBook},
    {49, msg::label::kConnection},
    {50, msg::label::kSampleContent},
    {51, msg::label::kLumenElement},
    {52, msg::label::kAutoShape},
    {53, msg::label::kCommandPanel},
    {54, msg::label::kReferenceBook},
    {55, msg::label::kLumenHelpPanel},
    {56, msg::label::kLumenIncludeFile},
    {57, msg::label::kLumenBehavior},
    {58, msg::label::kLumenCommand},
    {59, msg::label::kLumenComponentQmc},
    {60, msg::label::kLumenDataElement},
    {61, msg::label::kLumenEffect},
    {62, msg::label::kLumenScreenType},
    {63, msg::label::kLumenTool},
    {64, msg::label::kLumenHelpBook},
};
// The table must hold exactly one entry for each code from 0 to 64; adding a label without
// updating the count stops the build here.
static_assert(std::size(kTypeLabels) == 65);

// A folder without its trailing ":", as a POSIX path (made when missing).
CString posixWithoutColon(const CZorbPath& folder) {
  CString text = folder;
  if (text.GetLength() && text.GetAt(text.GetLength() - 1) == u':')
    text.Delete(text.GetLength() - 1, 1);
  CString posix;
  if (text.GetLength() == 0 || !CZorbOS::convertPath(text, posix)) return CString();
  return posix;
}

}  // namespace

namespace {
// A function-local static, so the maker is null until SetOwnProductMaker runs, and one value
// serves every engine made after that.
CZorbPlexar::OwnProductMaker& ownProductMaker() {
  static CZorbPlexar::OwnProductMaker maker = nullptr;
  return maker;
}
}  // namespace

void CZorbPlexar::SetOwnProductMaker(OwnProductMaker maker) {
  ownProductMaker() = maker;
}

// The own product exists only when a maker was installed. m_ownProduct points into m_ownedProduct,
// which frees it after the destructor's body. The transaction gets a lambda rather than a list, so
// it sees the products Init appends later each time it asks.
CZorbPlexar::CZorbPlexar(CZorbPlexarUI* ui) : m_pUI(ui) {
  if (OwnProductMaker maker = ownProductMaker()) {
    m_ownedProduct.reset(maker());
    m_ownProduct = m_ownedProduct.get();
  }
  m_transaction.SetFolders([this] { return JournalFolders(); });
}

// Only non-empty folders are added, and duplicates are kept. Order: system-token folders, data
// folder, service-framework folder, user and shared application data, then each host product's
// folders, with the program's own product last.
std::vector<CString> CZorbPlexar::JournalFolders() const {
  std::vector<CString> folders;
  auto add = [&folders](const CString& folder) {
    if (folder.GetLength() > 0) folders.push_back(folder);
  };
  for (const auto& [name, folder] : m_systemTokens) add(folder);
  add(m_dataFolder);
  add(m_serviceFrameworkFolder);
  CZorbPath data;
  if (CZorbOS::GetCurrentUserAppDataPath(data)) add(data);
  if (CZorbOS::GetSharedAppDataPath(data)) add(data);
  std::vector<const CZorbProduct*> products(m_products.begin(), m_products.end());
  if (m_ownProduct) products.push_back(m_ownProduct);
  for (const CZorbProduct* product : products) {
    CString folder;
    product->GetInstallFolder(folder);
    add(folder);
    // Emptied between getters, so a getter that leaves its argument unset does not add the
    // previous folder a second time.
    folder.Empty();
    product->GetExtensionsFolder(folder);
    add(folder);
    folder.Empty();
    product->GetSharedExtensionsFolder(folder);
    add(folder);
    add(product->m_pxStorePath);
    CZorbPath bin;
    if (product->GetCurrentUserBinPath(bin)) add(bin);
    // Reset for the same reason, so a failed shared look-up does not add the user bin folder
    // again.
    bin = CZorbPath();
    if (product->GetSharedBinPath(bin)) add(bin);
    if (product->m_pluginConfigFile.GetLength() > 0)
      add(CZorbPath(product->m_pluginConfigFile).GetFolder());
  }
  return folders;
}

CZorbPlexar::~CZorbPlexar() {
  // The lists go first: their extensions are keyed by the product pointers deleted next.
  ClearLists();
  for (CZorbProduct* product : m_products) delete product;
  m_products.clear();
}

void CZorbPlexar::InitTokens() {
  CZorbOS::InitMultiUserMembers();
  // The suite name is set in both maps: without "$" for the product class, with "$" for
  // processTokenString.
  m_systemTokens.SetAt(u"suiteversion", suite::kName);
  m_dollarTokens.SetAt(u"$suiteversion", suite::kName);
  char16_t folder[kZorbMaxPath + 1] = {};
  if (CZorbOS::GetSystemFolder(folder, kZorbMaxPath + 1)) AddStartupToken(u"system", folder);
  // Starts the fonts look-up from an empty string, so the system folder's text never stands in for
  // it.
  folder[0] = 0;
  if (CZorbOS::GetFontsFolder(folder, kZorbMaxPath + 1)) AddStartupToken(u"fonts", folder);
  CZorbPath common;
  const bool haveCommon = CZorbOS::GetCommonAppPath(common);
  if (haveCommon) {
    // The common token is the common path followed by ":Vesko:". The service-framework folder is
    // built from it, so both stay unset when the common path is unknown.
    const CString vesko = common + u":Vesko:";
    AddStartupToken(u"veskocommon", vesko);
    m_serviceFrameworkFolder = vesko + suite::kServiceManagerFolder + u":extensions";
  }
  // These two helpers add their own start-up tokens, after the common ones.
  processMediaServiceCoreTokenValue();
  processApplicationSupport();
  CZorbPath path;
  if (CZorbOS::GetCurrentUserLibraryPath(path)) AddStartupToken(u"userlibraryfolder", path);
  if (CZorbOS::GetUserHomePath(path)) AddStartupToken(u"userhomefolder", path);
  if (CZorbOS::GetCurrentUserRoamingDataPath(path)) AddStartupToken(u"userroamingfolder", path);
  if (haveCommon) AddStartupToken(u"resourceroot", common + u":" + suite::kProgramDataColon);

  // The data folders stay POSIX paths: product files write them so.
  CZorbPath data;
  // Only the dollar map gets the data folders, and only when a POSIX form exists; no system token
  // is made for them.
  if (CZorbOS::GetCurrentUserAppDataPath(data))
    if (const CString posix = posixWithoutColon(data); posix.GetLength())
      m_dollarTokens.SetAt(u"$userdatafolder", posix);
  if (CZorbOS::GetSharedAppDataPath(data))
    if (const CString posix = posixWithoutColon(data); posix.GetLength())
      m_dollarTokens.SetAt(u"$shareddatafolder", posix);
}

// Cleared first, so a second call rebuilds the labels rather than keeping stale ones. A string id
// that fails to load gives an empty label, not a missing one.
void CZorbPlexar::BuildTypeLabels() {
  m_typeLabels.clear();
  for (const auto& [code, id] : kTypeLabels) m_typeLabels.SetAt(code, Message(id));
}

// Empty text when the id does not load.
CString CZorbPlexar::Message(unsigned int id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Each argument is cut to kMessageNameLimit before formatting. When the format does not load, the
// result is empty, not the bare argument.
CString CZorbPlexar::Message(unsigned int id, const CString& argument) {
  CString format;
  CString text;
  if (format.LoadString(id))
    text.Format(platform::RuntimeFormat(format.Get()),
                ShortenedForMessage(argument, kMessageNameLimit));
  return text;
}

CString CZorbPlexar::Message(unsigned int id, const CString& first, const CString& second) {
  CString format;
  CString text;
  if (format.LoadString(id))
    text.Format(platform::RuntimeFormat(format.Get()),
                ShortenedForMessage(first, kMessageNameLimit),
                ShortenedForMessage(second, kMessageNameLimit));
  return text;
}

CString CZorbPlexar::Message(unsigned int id, const CString& first, const CString& second,
                             const CString& third) {
  CString format;
  CString text;
  if (format.LoadString(id))
    text.Format(platform::RuntimeFormat(format.Get()),
                ShortenedForMessage(first, kMessageNameLimit),
                ShortenedForMessage(second, kMessageNameLimit),
                ShortenedForMessage(third, kMessageNameLimit));
  return text;
}

CString CZorbPlexar::Shown(const CString& path) {
  return CZorbBusyFileHelper::ShownPath(path);
}

// A non-zero last write error gets the busy-file helper's explanation of why the folder could not
// be written; with zero, the plain "folder not created" message naming the shown path.
CString CZorbPlexar::FolderNotCreated(const CString& folder) {
  const int error = platform::lastWriteError();
  if (error != 0) return CZorbBusyFileHelper::WhyNotWritten(folder, error);
  return Message(msg::kFolderNotCreated, Shown(folder));
}

int CZorbPlexar::ShowError(const CString& text) const {
  // Once cancelled, the steps still asked for are refused and the
  // operation rolls back: a failure now is the cancel's, which the person
  // is told of once, not a fault of the package or the host.
  if (CZorbInstallTransaction::CancelRequested()) {
    logging::Log(Logger::kError, u"After a cancel: " + ToU16(text), __LINE__);
    return CZorbPlexarUI::kAnswerCancel;
  }
  // Without a UI the answer is a cancel, as after a cancel request.
  if (!m_pUI) return CZorbPlexarUI::kAnswerCancel;
  // A step refused because the journal could not be written fails for that
  // reason, whatever the step was about.
  CZorbOperationJournal* journal = CZorbOperationJournal::Current();
  // A failure text kept by the current journal replaces the caller's text, and the result is cut
  // to kMessageLimit.
  const CString journalFailure = journal ? journal->TakeFailureMessage() : CString();
  const CString& shown = journalFailure.GetLength() > 0 ? journalFailure : text;
  return m_pUI->MessageBox(ShortenedForMessage(shown, kMessageLimit).Get(), CZorbPlexarUI::kNotice,
                           true);
}

// ---------------------------------------------------------------------------
// Start-up and the product registry
// ---------------------------------------------------------------------------

namespace {

// Same pattern as the own-product maker: a shared static, null until set.
CZorbPlexar::BuiltInHostMaker& builtInHostMaker() {
  static CZorbPlexar::BuiltInHostMaker maker = nullptr;
  return maker;
}
CZorbPlexar::CommonProductMaker& commonProductMaker() {
  static CZorbPlexar::CommonProductMaker maker = nullptr;
  return maker;
}

// Logs at debug level with this file's name and the caller's line number.
void debug(const std::u16string& text, int line) {
  Logger::write(Logger::kDebug, text, __FILE__, line);
}

}  // namespace

void CZorbPlexar::SetBuiltInHostMaker(BuiltInHostMaker maker) {
  builtInHostMaker() = maker;
}

void CZorbPlexar::SetCommonProductMaker(CommonProductMaker maker) {
  commonProductMaker() = maker;
}

CZorbProduct* CZorbPlexar::MakeCommonProduct(const CString& specifier, const CString& folder) {
  // The product takes a host's folder in POSIX form; the product files may
  // name it in either.
  CString posix = folder;
  // An empty folder passes through empty, and a folder starting with "/" is taken as POSIX
  // already. Otherwise it is converted, and a failed conversion gives null, which AppendProduct
  // passes over.
  if (folder.GetLength() && folder.GetAt(0) != u'/' && !CZorbOS::convertPath(folder, posix)) {
    debug(u"No POSIX form of the folder " + std::u16string(folder.Get()), __LINE__);
    return nullptr;
  }
  // One trailing "/" is dropped unless the path is "/" alone: "/Apps/Host/" becomes "/Apps/Host".
  if (posix.GetLength() > 1 && posix.GetAt(posix.GetLength() - 1) == u'/')
    posix.Delete(posix.GetLength() - 1, 1);
  CommonProductMaker maker = commonProductMaker();
  // Without an installed maker the common product class is used directly.
  return maker ? maker(specifier, posix) : new CZorbCommonProduct(specifier, posix);
}

void CZorbPlexar::AppendProduct(CZorbProduct* product) {
  if (product) m_products.push_back(product);
}

int CZorbPlexar::Init() {
  // The order matters: tokens first, then the data folder and the derived products. SetSystemToken
  // runs before any host is made or initialised, and RegisterMessagingHosts fills m_masteredHosts
  // before MakeBuiltInHosts reads it.
  InitTokens();
  // The program's own per-user folder: the licence text of an install is
  // written there for the movie to show.
  if (CString folder; derivedProductsFolder(folder)) m_dataFolder = folder;
  if (m_ownProduct) m_ownProduct->Initialize();
  ProcessVornDrivedProducts();
  CZorbProduct::TokenMap system;
  for (const auto& [name, folder] : m_systemTokens)
    system.SetAt(std::u16string(name.Get()), std::u16string(folder.Get()));
  CZorbProduct::SetSystemToken(system);
  RegisterMessagingHosts();
  // Derived products are appended after the messaging hosts and before the built-in lines, so the
  // searches from the back reach the built-in lines first.
  for (const auto& [key, folder] : m_derivedProducts) AppendProduct(MakeCommonProduct(key, folder));
  MakeBuiltInHosts();
  for (CZorbProduct* product : m_products) {
    product->Initialize();
    CString name;
    product->GetName(name);
    // A product that failed set-up or is not installed gets no store check, extensions folder or
    // import mark.
    if (!product->IsAKInitializeSuccess() || !product->IsInstalled()) {
      debug(u"Product not set up or not installed: " + std::u16string(name.Get()), __LINE__);
      continue;
    }
    // Every product is checked before the return below, so m_startupTrouble keeps the first
    // trouble found while each one is logged.
    if (!StoreIsTheUsers(product->m_pxStorePath)) continue;
    CString folder;
    product->GetExtensionsFolder(folder);
    // A failure to make the extensions folder is only logged; start-up goes on.
    if (folder.GetLength() && !CZorbOS::DirectoryExists(folder) &&
        !CZorbOS::CreateDirectory(folder, true))
      debug(u"Can not create the extensions folder " + std::u16string(folder.Get()), __LINE__);
    checkWhetherProductNeedImport(product);
  }
  // The result is ignored: a refused own store still records its trouble, and the check below ends
  // start-up.
  if (m_ownProduct) (void)StoreIsTheUsers(m_ownProduct->m_pxStorePath);
  // Nothing is read from, or made in, a store another user could change.
  if (m_startupTrouble.GetLength() > 0) return -1;
  BuildTypeLabels();
  // The own store is filled from the hosts' folders only when it has just been created; an
  // existing store is left as it is.
  if (m_ownProduct && m_ownProduct->m_pxStorePath.GetLength() &&
      !CZorbOS::DirectoryExists(m_ownProduct->m_pxStorePath)) {
    if (CZorbOS::CreateDirectory(m_ownProduct->m_pxStorePath, true))
      CreatePXStore();
    else
      debug(u"Can not create the extension store " +
                std::u16string(m_ownProduct->m_pxStorePath.Get()),
            __LINE__);
  }
  return 0;
}

bool CZorbPlexar::StoreIsTheUsers(const CString& store) {
  // Only the text: nothing is made while it is not known to be safe.
  const std::optional<std::string> path =
      store.GetLength() == 0 ? std::nullopt
                             : platform::colonToPosix(ToU16(stepfiles::WithoutColon(store)));
  // A store in the home is the user's alone, as every folder on the way
  // to it; one elsewhere may be shared.
  std::string why;
  // An empty store, or one with no POSIX form, counts as the user's.
  if (!path || platform::homeFolderTrouble(*path, &why) == platform::FolderTrouble::kNone)
    return true;
  // Only the first trouble is kept for StartupTrouble, but each refused store is logged at fatal
  // level.
  if (m_startupTrouble.GetLength() == 0)
    m_startupTrouble = FromUtf8("the store " + *path + " " + why);
  Logger::write(Logger::kFatal, "The store " + *path + " " + why, __FILE__, __LINE__);
  return false;
}

void CZorbPlexar::RegisterMessagingHosts() {
  Velt::ArborTalkConnector* connector = Velt::ArborTalkConnector::get();
  // A missing connector gives zero hosts, so the loop does not run.
  const int32_t count = connector ? connector->getNumberOfRegisteredApplications() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const Velt::VtString text = connector->getApplicationSpecifier(i);
    if (text.length() == 0) continue;
    CString specifier;
    StringUtil::convertVTStringToCString(text, specifier);
    CString path;
    // Besides giving the configuration path, this call may refresh m_masterEntry, which the next
    // test reads for this specifier.
    generateVornConfigPath(path, text.get());
    // With a master entry, its folder serves the host: a built-in line is only recorded for
    // MakeBuiltInHosts, and any other host is made at once with that folder.
    if (!m_masterEntry.empty()) {
      const CString folder = m_masterEntry.begin()->second;
      if (CZorbHostLines::IsBuiltInLine(specifier))
        m_masteredHosts.SetAt(specifier, folder);
      else
        AppendProduct(MakeCommonProduct(specifier, folder));
      continue;
    }
    // Without one, only a host that is not a built-in line and whose configuration file exists is
    // made, with an empty folder.
    if (CZorbHostLines::IsBuiltInLine(specifier) || path.GetLength() == 0 ||
        !CZorbOS::FileExists(path))
      continue;
    AppendProduct(MakeCommonProduct(specifier, CString()));
  }
}

void CZorbPlexar::MakeBuiltInHosts() {
  BuiltInHostMaker maker = builtInHostMaker();
  // With no maker installed no built-in line is made, and m_masteredHosts goes unused.
  if (!maker) return;
  // The marker lies at the machine's root.
  std::u16string root;
  StringUtil::convertStringToWide(platform::PlatformConfig::current().rootFolder(), root);
  CString marker;
  // True only when the root folder's "wb3.display" has a program-form path and exists.
  const bool version9 =
      CZorbOS::convertPath(root + u"/wb3.display", marker, false) && CZorbOS::FileExists(marker);
  using Made = CZorbHostLines::Made;
  for (const CZorbHostLines::Line& line : CZorbHostLines::Lines())
    for (const CZorbHostLines::Version& version : line.versions) {
      // Versions made by name are never made here; versions needing the marker only when it
      // exists.
      if (version.made == Made::kByName || (version.made == Made::kWithMarker && !version9))
        continue;
      const CString specifier = CZorbHostLines::Specifier(line, version);
      CString folder;
      // Only kAlways versions take a mastered folder; the others, and an unmastered kAlways, get
      // an empty one.
      if (version.made == Made::kAlways)
        (void)m_masteredHosts.Lookup(specifier, folder);  // none: an empty folder
      AppendProduct(maker(specifier, folder));
    }
}

bool CZorbPlexar::isPlatformStatified(int platform) const {
  return platform == 0 || platform == 1;
}

bool CZorbPlexar::checkWhetherProductNeedImport(CZorbProduct* product) {
  // A product qualifies only with a non-empty preferred folder; each call that marks one adds one
  // to m_importCount.
  if (!product || product->m_preferredExtensionFolder.GetLength() == 0) return false;
  product->m_needsMigration = true;
  ++m_importCount;
  return true;
}

bool CZorbPlexar::IsProductInstalled(const char16_t* name) const {
  // The names are compared ignoring case, and only installed products count.
  if (!name) return false;
  for (const CZorbProduct* product : m_products) {
    if (!product->IsInstalled()) continue;
    CString productName;
    product->GetName(productName);
    if (productName.CompareNoCase(name) == 0) return true;
  }
  return false;
}

void CZorbPlexar::LoginAs(const CString& user) {
  for (CZorbProduct* product : m_products) {
    if (!product->IsInstalled()) continue;
    CString folder;
    product->GetInstallFolder(folder);
    // Each installed product keeps its install folder and resets its paths for the given user.
    product->SetPaths(folder, user);
  }
}

CZorbProduct* CZorbPlexar::FindProduct(const char16_t* first, const char16_t* second,
                                       const char16_t* third, const CString& group,
                                       const CString& productName, bool flagA, bool flagB,
                                       int platform, int option) {
  // Only platforms 0 and 1 are served, and Supports needs the UI, so either failing gives null.
  if (!isPlatformStatified(platform) || !m_pUI) return nullptr;
  // Null texts become empty; with no kind, the group pass runs first, asking Supports with each
  // product's family.
  const CString kind = first ? first : u"";
  const CString low = second ? second : u"";
  const CString high = third ? third : u"";
  auto supports = [&](CZorbProduct* candidate, const CString& kxiName) {
    CString name;
    candidate->GetName(name);
    return m_pUI->Supports(name, kxiName, low, high, flagA, flagB, option);
  };
  if (kind.GetLength() == 0) {
    for (auto it = m_products.rbegin(); it != m_products.rend(); ++it) {
      CZorbProduct* candidate = *it;
      CString candidateGroup;
      candidate->GetGroupName(candidateGroup);
      if (candidateGroup.CompareNoCase(group.Get()) != 0) continue;
      CString name;
      candidate->GetName(name);
      // An empty product name accepts any name in the group; a given one must match exactly,
      // including case.
      if (productName.GetLength() && name != productName) continue;
      CString family;
      candidate->GetProductFamily(family);
      if (supports(candidate, family) && candidate->IsInstalled()) return candidate;
    }
  }
  // The later passes use the kind as given, which is empty when the group pass found nothing.
  for (auto it = m_products.rbegin(); it != m_products.rend(); ++it)
    if (supports(*it, kind) && (*it)->IsInstalled() && (*it)->IsRunning()) return *it;
  CZorbProduct* fallback = nullptr;
  // Reversed order means the fallback is overwritten each time: with products A, B and C, where
  // only A and B support the kind and neither is installed, the loop sees B then A, so A, the
  // earliest made, is returned.
  for (auto it = m_products.rbegin(); it != m_products.rend(); ++it) {
    if (!supports(*it, kind)) continue;
    if ((*it)->IsInstalled()) return *it;
    fallback = *it;
  }
  return fallback;
}

// ---------------------------------------------------------------------------
// Lookups over the registry
// ---------------------------------------------------------------------------

int CZorbPlexar::RemoveExtensionFromAllProducts(CZorbExtension* extension) {
  // The count leaves out the program's own product, though its copy is removed too.
  if (!extension) return 0;
  // Copies: the extension itself may be among those deleted.
  const CZorbPath fileName(CZorbPath(extension->m_path).GetFileName());
  const CZorbVersionNumber version = extension->m_version;
  int count = 0;
  for (const CZorbProduct* product : m_products) {
    if (CZorbExtension* found = GetExtensionByName(product, fileName, version)) {
      RemoveExtension(product, found);
      ++count;
    }
  }
  if (CZorbExtension* found = GetExtensionByName(OwnProduct(), fileName, version))
    RemoveExtension(OwnProduct(), found);
  return count;
}

int CZorbPlexar::CountEnabledProducts(const CZorbExtension* extension) const {
  if (!extension) return 0;
  // Matched by the description's file name and version; the program's own product is not counted.
  const CZorbPath fileName(CZorbPath(extension->m_path).GetFileName());
  int count = 0;
  for (const CZorbProduct* product : m_products) {
    const CZorbExtension* found = GetExtensionByName(product, fileName, extension->m_version);
    if (found && found->Enabled()) ++count;
  }
  return count;
}

bool CZorbPlexar::checkIfExtensionHasBeenEnabledOnce(const CZorbExtension* extension) const {
  if (!extension) return false;
  CString name;
  extension->GetName(name);
  if (name.GetLength() == 0) return false;
  for (auto it = m_products.rbegin(); it != m_products.rend(); ++it) {
    // Found by name, then it must compare equal and be enabled; the search runs from the last
    // product back.
    const CZorbExtension* found = FindByName(*it, name);
    if (found && found->Compare(*extension) == 0 && found->Enabled()) return true;
  }
  return false;
}

bool CZorbPlexar::IsProductsEqual(const CZorbProduct* a, const CZorbProduct* b) const {
  // Two nulls are equal and one null is not; otherwise the names must match exactly.
  if (!a || !b) return a == b;
  CString first;
  CString second;
  a->GetName(first);
  b->GetName(second);
  return first == second;
}

bool CZorbPlexar::NeedCreateExtensionPathFile(const CZorbProduct* product,
                                              const CZorbExtension* extension) const {
  // Both the product's and the extension's flags must be set.
  return product && extension && product->m_showInstalledFiles && extension->m_showFiles;
}

bool CZorbPlexar::isFileAllowToBeModified(const CString& path, CString& message) const {
  for (const CZorbProduct* product : m_products) {
    // Any product's configuration file is refused, whatever product the caller is working on.
    if (product->pathIsVornconfigPath(path)) {
      message = Message(msg::kConfigurationFileProtected, Shown(path));
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// What token resolution asks of products
// ---------------------------------------------------------------------------

bool CZorbPlexar::ProductToken(const CZorbProduct* product, const CString& name,
                               const CString& destination, const CZorbPath& folder,
                               const CZorbExtension* extension, CString& value,
                               CZorbTypedVector<CString>& roots) {
  // The memo answers a repeated ask with the same roots and value it kept, so the caller sees the
  // same result from a hit as from a fresh mapping.
  ProductTokenMemo* memo = ProductTokenMemo::Current();
  if (memo != nullptr) {
    if (const ProductTokenMemo::Mapped* kept =
            memo->Find(product, extension, name, destination, folder)) {
      roots.insert(roots.end(), kept->roots.begin(), kept->roots.end());
      if (kept->found) value = kept->value;
      return kept->found;
    }
  }
  CZorbProduct::TokenMap map;
  product->MapTokens(destination, folder, map);
  // The name comes without "$", so one is put in front before comparing, ignoring case. With a
  // store "S:" and a description "ext.kxi" the token becomes "S:ext.kxi.dir"; without a store
  // nothing is added.
  if ((CString(u"$") + name).CompareNoCase(u"$ExtensionSpecificPXStore") == 0 && extension) {
    CString store;
    getPXStoreFromProductOrPlexo(product, store);
    if (store.GetLength())
      map.SetAt(
          std::u16string(name.Get()),
          std::u16string((store + CZorbPath(extension->m_path).GetFileName() + u".dir").Get()));
  }
  ProductTokenMemo::Mapped mapped;
  // Every value of the product's map joins the roots, not only the one asked for.
  for (const auto& [key, folderValue] : map) mapped.roots.push_back(CString(folderValue.c_str()));
  std::u16string found;
  mapped.found = map.Lookup(std::u16string(name.Get()), found);
  if (mapped.found) mapped.value = found.c_str();
  roots.insert(roots.end(), mapped.roots.begin(), mapped.roots.end());
  if (mapped.found) value = mapped.value;
  const bool known = mapped.found;
  // Misses are kept too, so a token the product lacks is not mapped again.
  if (memo != nullptr) memo->Keep(product, extension, name, destination, folder, std::move(mapped));
  return known;
}

const CZorbProduct* CZorbPlexar::InstalledProductToken(
    const CString& name, const CString& destination, const CZorbPath& folder,
    const CZorbExtension* extension, CString& value, CZorbTypedVector<CString>& roots) {
  // Products are asked from the last back to the first, installed ones only, and roots gather from
  // each product asked until one has the token.
  for (auto it = m_products.rbegin(); it != m_products.rend(); ++it) {
    if (!(*it)->IsInstalled()) continue;
    if (ProductToken(*it, name, destination, folder, extension, value, roots)) return *it;
  }
  return nullptr;
}

void CZorbPlexar::MassageProductDestination(const CZorbProduct* product, CZorbPath& destination) {
  product->MassageDestination(destination);
}

void CZorbPlexar::ProductLocaleAndName(const CZorbProduct* product, CString& locale,
                                       CString& name) {
  product->GetProductLocale(locale);
  product->GetName(name);
}
