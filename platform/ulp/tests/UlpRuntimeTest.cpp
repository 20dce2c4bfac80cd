/*
 * Tests the ulp runtime with gtest: component file parsing, component loading and its error codes,
 * the stage and initialize testing hooks, host models reached through callbacks, disconnection of
 * host objects and models, class lookup order, atom conversion, frames queued on the run loop, and
 * RunLoop itself. The fixture resets the testing hooks and the shared run loop, registers the
 * "probe" component, initializes the runtime and creates a stage whose player the tests use. Host
 * callbacks are plain functions that record into the fixture's HostRecord through g_host.
 */
#include "platform/ulp/Ulp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ulp/Component.h"
#include "platform/ulp/RunLoop.h"
#include "platform/ulp/Script.h"
#include "platform/ulp/UlpTesting.h"
#include "platform/ulp/VskoUlpStage.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

// A host model that records what the runtime asks of it.
struct HostRecord {
  // Each entry reads "get name", "set name" or "call name count".
  std::vector<std::string> calls;
  // Host pointers passed to the disconnect callback, in the order they arrive.
  std::vector<void*> disconnected;
  int classObject = 0;  // the object handed out as the class "Thing"
};
// Points at the running test's record between SetUp and TearDown; the callbacks get a null context
// from these tests and reach the record only through this.
HostRecord* g_host = nullptr;

UlpOpaqueAtom* text(UlpPlayer* player, const std::string& value) {
  UlpOpaqueAtom* atom = nullptr;
  UlpAtomFromUTF8(player, value.data(), value.size(), &atom);
  return atom;
}
// Two calls: the first, with a null buffer, gives the length; the second fills a string of that
// length.
std::string textOf(UlpPlayer* player, UlpOpaqueAtom* atom) {
  size_t length = 0;
  UlpAtomToUTF8(player, atom, nullptr, &length);
  std::string value(length, '\0');
  UlpAtomToUTF8(player, atom, value.data(), &length);
  return value;
}

void* hostRoot(UlpPlayer*, void*) noexcept {
  return nullptr;
}
void* hostCreate(UlpPlayer*, void*, UlpOpaqueAtom*, int32_t, UlpOpaqueAtom**) noexcept {
  return nullptr;
}
UlpOpaqueAtom* hostClassName(UlpPlayer* player, void*, void*) noexcept {
  return text(player, "Thing");
}
void hostDisconnect(UlpPlayer*, void*, void* object) noexcept {
  g_host->disconnected.push_back(object);
}
int32_t hostFlags(UlpPlayer*, void*, void*, UlpOpaqueAtom*) noexcept {
  return 1;
}
UlpOpaqueAtom* hostGet(UlpPlayer* player, void*, void*, UlpOpaqueAtom* name) noexcept {
  g_host->calls.push_back("get " + textOf(player, name));
  return text(player, "value");
}
void hostSet(UlpPlayer* player, void*, void*, UlpOpaqueAtom* name, UlpOpaqueAtom*) noexcept {
  g_host->calls.push_back("set " + textOf(player, name));
}
UlpOpaqueAtom* hostInvoke(UlpPlayer* player, void*, void*, UlpOpaqueAtom* name, int32_t count,
                          UlpOpaqueAtom**) noexcept {
  g_host->calls.push_back("call " + textOf(player, name) + " " + std::to_string(count));
  // Failing sets a pending RangeError with number 42; the script call then surfaces it as a
  // ScriptError, and a native call leaves it pending.
  if (textOf(player, name) == "fail") {
    UlpPlayerSetStandardException(player, text(player, "it failed"), 42, "RangeError");
    return nullptr;
  }
  return nullptr;
}
bool hostDelete(UlpPlayer*, void*, void*, UlpOpaqueAtom*) noexcept {
  return true;
}
bool hostEvent(UlpPlayer*, void*, UlpOpaqueAtom*, UlpOpaqueAtom*, UlpOpaqueAtom*) noexcept {
  return false;
}
// The runtime passes the name without its prefix, so "probe.Thing" arrives here as "Thing".
bool hostClassObject(UlpPlayer* player, void*, UlpOpaqueAtom* name, void** object) noexcept {
  if (textOf(player, name) != "Thing") return false;
  *object = &g_host->classObject;
  return true;
}
int32_t hostNextIndex(UlpPlayer*, void*, void*, int32_t) noexcept {
  return -1;
}
UlpOpaqueAtom* hostEnumValue(UlpPlayer*, void*, void*, int32_t, bool) noexcept {
  return nullptr;
}

// Version 2 is the only callback version registerModel accepts; the functions must appear in the
// order of the struct's fields.
const UlpHostCallbacks kCallbacks = {
    2,       hostRoot,   hostCreate, hostClassName, hostDisconnect,  hostFlags,     hostGet,
    hostSet, hostInvoke, hostDelete, hostEvent,     hostClassObject, hostNextIndex, hostEnumValue,
};

// A component for load tests: it defines a class and asks for a frame.
int g_frames = 0;
class ProbeComponent : public ulp::Component {
 public:
  void load(ulp::Script& script) override {
    script.defineClass("probe.Thing", std::make_unique<ulp::ScriptObject>("Thing"));
    script.later([](ulp::Script&) { ++g_frames; });
  }
};

class UlpRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = &host;
    g_frames = 0;
    // Hook settings and queued frames from earlier tests would otherwise leak into this one.
    ulp::testing::reset();
    ulp::RunLoop::shared().reset();
    // Registering again in each SetUp replaces the earlier factory under the same name.
    ulp::registerComponent(
        "probe", [](const ulp::ComponentSource&) { return std::make_unique<ProbeComponent>(); });
    UlpInitParams params{};
    params.version = 2;
    ASSERT_EQ(UlpInitialize(&params), kUlpNoErr);
    UlpStageArgs args{};
    args.version = 1;
    stage = VskoUlpStage::initWithFrame({0, 0, 10, 10}, args);
    ASSERT_TRUE(stage);
    player = stage->player();
  }
  void TearDown() override {
    // The stage, and with it the player, goes before UlpTerminate so that player teardown happens
    // while the runtime is initialized.
    stage.reset();
    UlpTerminate();
    ulp::RunLoop::shared().reset();
    g_host = nullptr;
  }

  HostRecord host;
  std::unique_ptr<VskoUlpStage> stage;
  UlpPlayer* player = nullptr;
  TempDir dir;
};

TEST_F(UlpRuntimeTest, ComponentFilesAreKeyValueLinesKeptInOrder) {
  // Traced: the comment and blank lines are skipped, "component = probe" trims to component/probe,
  // and the last line keeps "two = 2" after its CR is trimmed.
  TempDir::write(dir / "a", "# comment\n\ncomponent = probe\ntext=1\ntext = two = 2\r\n");
  ulp::ComponentSource source;
  ASSERT_TRUE(ulp::readComponentFile(dir / "a", source, nullptr));
  EXPECT_EQ(source.value("component"), "probe");
  EXPECT_EQ(source.values("text"), (std::vector<std::string>{"1", "two = 2"}));
  EXPECT_EQ(source.value("missing", "fallback"), "fallback");

  std::string error;
  TempDir::write(dir / "b", "component=probe\nno value line\n");
  EXPECT_FALSE(ulp::readComponentFile(dir / "b", source, &error));
  EXPECT_EQ(error, "line 2 is not key=value");
  // One byte over the limit is refused for size even though the whole file would be a single
  // comment line.
  TempDir::write(dir / "c", std::string(ulp::kMaxComponentFileBytes + 1, '#'));
  EXPECT_FALSE(ulp::readComponentFile(dir / "c", source, &error));
  EXPECT_EQ(error, "component file too large");
  EXPECT_FALSE(ulp::readComponentFile(dir / "none", source, &error));
  EXPECT_EQ(error, "can't open " + (dir / "none"));

  // The largest file allowed, read whole: its last line has no line end.
  std::string largest(ulp::kMaxComponentFileBytes, '#');
  const std::string last = "\ncomponent=last";
  // The last line is written over the end of the filler, so the file stays exactly at the limit.
  largest.replace(largest.size() - last.size(), last.size(), last);
  TempDir::write(dir / "d", largest);
  ASSERT_TRUE(ulp::readComponentFile(dir / "d", source, &error)) << error;
  EXPECT_EQ(source.value("component"), "last");

  // Lines are counted with the blank ones and those ending in CR LF.
  TempDir::write(dir / "e", "component=probe\r\n\n\r\nbad\n");
  EXPECT_FALSE(ulp::readComponentFile(dir / "e", source, &error));
  EXPECT_EQ(error, "line 4 is not key=value");
}

TEST_F(UlpRuntimeTest, LoadingAComponentReportsEachFailure) {
  int folders = 0;
  auto load = [&](const std::string& content) {
    const std::string folder = dir / std::to_string(++folders);
    std::filesystem::create_directories(folder);
    // Empty content writes no file, giving the no-component result.
    if (!content.empty()) TempDir::write(folder + "/" + ulp::kComponentFileName, content);
    UlpStageArgs args{};
    args.version = 1;
    auto fresh = VskoUlpStage::initWithFrame({0, 0, 1, 1}, args);
    return UlpPlayerLoadComponent(fresh->player(), folder.c_str());
  };
  EXPECT_EQ(load(""), kUlpErrNoComponent);
  // "component" has no '=', so parsing fails; "other=1" parses but names no component; both are
  // bad components, while an unregistered name is an unknown one.
  EXPECT_EQ(load("component\n"), kUlpErrBadComponent);
  EXPECT_EQ(load("other=1\n"), kUlpErrBadComponent);
  EXPECT_EQ(load("component=nothing\n"), kUlpErrUnknownComponent);
  EXPECT_EQ(load("component=probe\n"), kUlpNoErr);

  TempDir::write(dir / ulp::kComponentFileName, "component=probe\n");
  ASSERT_EQ(UlpPlayerLoadComponent(player, dir.path().c_str()), kUlpNoErr);
  // A second load on a player that already has a component is refused without reading the folder
  // again.
  EXPECT_EQ(UlpPlayerLoadComponent(player, dir.path().c_str()), kUlpErrComponentLoaded);
  // The first frame comes from the run loop, not from the load.
  EXPECT_EQ(g_frames, 0);
  ulp::RunLoop::shared().runPending();
  EXPECT_EQ(g_frames, 1);

  UlpTerminate();
  // The initialized check comes first, so this player, which already holds a component, still
  // reports not initialized.
  EXPECT_EQ(UlpPlayerLoadComponent(player, dir.path().c_str()), kUlpErrNotInitialized);
}

TEST_F(UlpRuntimeTest, StagesAndStartNeedWhatTheHooksAllow) {
  UlpStageArgs args{};
  args.version = 1;
  ulp::testing::setStageFails(true);
  EXPECT_FALSE(VskoUlpStage::initWithFrame({0, 0, 1, 1}, args));
  ulp::testing::setStageFails(false);
  args.version = 2;
  // Only stage arguments of version 1 are accepted here.
  EXPECT_FALSE(VskoUlpStage::initWithFrame({0, 0, 1, 1}, args));
  UlpInitParams params{};
  params.version = 1;
  EXPECT_EQ(UlpInitialize(&params), kUlpErrBadParameter);
  params.version = 2;
  ulp::testing::setInitializeResult(9);
  // The hooked result comes back unchanged instead of kUlpNoErr.
  EXPECT_EQ(UlpInitialize(&params), 9);
}

TEST_F(UlpRuntimeTest, OperationsOnHostObjectsGoThroughTheirCallbacks) {
  ASSERT_EQ(UlpPlayerExtendObjectModel(player, nullptr, "host", &kCallbacks), kUlpNoErr);
  // An extension prefix can be registered only once.
  EXPECT_EQ(UlpPlayerExtendObjectModel(player, nullptr, "host", &kCallbacks), kUlpErrPrefixInUse);
  int object = 0;
  UlpOpaqueAtom* atom = nullptr;
  UlpOpaqueAtom* again = nullptr;
  ASSERT_EQ(UlpAtomFromHostObject(player, &object, "host.Thing", &atom), kUlpNoErr);
  ASSERT_EQ(UlpAtomFromHostObject(player, &object, "host.Thing", &again), kUlpNoErr);
  EXPECT_EQ(atom, again);
  EXPECT_EQ(UlpAtomFromHostObject(player, &object, "elsewhere.Thing", &again), kUlpNoErr)
      << "a held object keeps its atom";
  int stranger = 0;
  // An unheld pointer needs a registered prefix, and none is called "elsewhere".
  EXPECT_EQ(UlpAtomFromHostObject(player, &stranger, "elsewhere.Thing", &again), kUlpErrNotFound);

  ulp::Script script(player);
  EXPECT_EQ(script.text(script.get(atom, "size")), "value");
  script.set(atom, "size", script.number(3));
  script.call(atom, "grow", {script.number(1), script.number(2)});
  EXPECT_EQ(script.className(atom), "Thing");
  // The count in "call grow 2" is the two arguments passed from the script.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"get size", "set size", "call grow 2"}));
  try {
    script.call(atom, "fail", {});
    ADD_FAILURE() << "no script error";
  } catch (const ulp::ScriptError& e) {
    EXPECT_EQ(e.text, "RangeError: it failed");
    EXPECT_EQ(e.number, 42);
  }

  // The same call from native code leaves the exception pending.
  UlpOpaqueAtom* result = nullptr;
  // One slot is enough since count is 0 and no argument is read.
  UlpOpaqueAtom* slots[] = {nullptr};
  ASSERT_EQ(UlpObjectInvokeMethod(player, atom, text(player, "fail"), 0, slots, &result),
            kUlpNoErr);
  UlpOpaqueAtom* pending = nullptr;
  ASSERT_EQ(UlpPlayerRetrieveException(player, &pending), kUlpNoErr);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(textOf(player, pending), "RangeError: it failed");
  ASSERT_EQ(UlpPlayerRetrieveException(player, &pending), kUlpNoErr);
  // The first retrieval cleared the exception, so the second finds none.
  EXPECT_EQ(pending, nullptr);
}

TEST_F(UlpRuntimeTest, DisconnectingAModelLetsGoOfItsObjectsOnce) {
  ASSERT_EQ(UlpPlayerExtendObjectModel(player, nullptr, "host", &kCallbacks), kUlpNoErr);
  int first = 0;
  int second = 0;
  int forgotten = 0;
  UlpOpaqueAtom* atom = nullptr;
  UlpAtomFromHostObject(player, &first, "host.Thing", &atom);
  UlpAtomFromHostObject(player, &second, "host.Thing", &atom);
  UlpAtomFromHostObject(player, &forgotten, "host.Thing", &atom);
  // The host destroys one itself: no call back for it.
  EXPECT_EQ(UlpObjectDisconnect(player, &forgotten), kUlpNoErr);
  // Once disconnected, the pointer is no longer held.
  EXPECT_EQ(UlpObjectDisconnect(player, &forgotten), kUlpErrNotFound);
  void* held = nullptr;
  UlpAtomToHostObject(player, atom, &held);
  // atom is the one made last, for forgotten, and now reads as null.
  EXPECT_EQ(held, nullptr);

  ASSERT_EQ(UlpPlayerDisconnectObjectModelExtension(player, "host"), kUlpNoErr);
  // Only first and second are disconnected through the callback; forgotten was already gone.
  EXPECT_EQ(host.disconnected.size(), 2u);
  // The model went with the first call.
  EXPECT_EQ(UlpPlayerDisconnectObjectModelExtension(player, "host"), kUlpErrNotFound);
}

TEST_F(UlpRuntimeTest, ClassLookupAsksTheComponentFirstThenTheHost) {
  ASSERT_EQ(UlpPlayerExtendObjectModel(player, nullptr, "probe", &kCallbacks), kUlpNoErr);
  ulp::Script script(player);
  UlpOpaqueAtom* own =
      script.defineClass("probe.Thing", std::make_unique<ulp::ScriptObject>("Own"));
  UlpOpaqueAtom* found = nullptr;
  ASSERT_EQ(UlpObjectGetClassObject(player, text(player, "probe.Thing"), &found), kUlpNoErr);
  // The script class wins over the host's.
  EXPECT_EQ(script.className(found), "Own");
  EXPECT_EQ(script.className(own), "Own");
  // Scripts reach the host's class of the same name explicitly.
  void* object = nullptr;
  UlpAtomToHostObject(player, script.hostClass("probe.Thing"), &object);
  EXPECT_EQ(object, &host.classObject);
  EXPECT_EQ(UlpObjectGetClassObject(player, text(player, "probe.Nothing"), &found),
            kUlpErrNotFound);
  EXPECT_THROW(script.hostClass("probe.Nothing"), ulp::ScriptError);
}

TEST_F(UlpRuntimeTest, AtomsConvertOnlyWhereTheKindAllows) {
  UlpOpaqueAtom* atom = text(player, "abc");
  size_t length = 0;
  ASSERT_EQ(UlpAtomToUTF8(player, atom, nullptr, &length), kUlpNoErr);
  EXPECT_EQ(length, 3u);
  char buffer[2];
  length = sizeof(buffer);
  ASSERT_EQ(UlpAtomToUTF8(player, atom, buffer, &length), kUlpNoErr);
  // The copy stops at the buffer's size, and the returned length says how much was written.
  EXPECT_EQ(length, 2u) << "no more than the buffer holds";

  double number = 0;
  int32_t integer = 0;
  // Strings do not convert to numbers.
  EXPECT_EQ(UlpAtomToDouble(player, atom, &number), kUlpErrWrongKind);
  UlpAtomFromDouble(player, 1e12, &atom);
  EXPECT_EQ(UlpAtomToInt32(player, atom, &integer), kUlpErrOutOfRange);
  UlpAtomGetCanonical(player, kUlpCanonicalNaN, &atom);
  // NaN fails both range comparisons.
  EXPECT_EQ(UlpAtomToInt32(player, atom, &integer), kUlpErrOutOfRange);
  EXPECT_EQ(textOf(player, atom), "NaN");
  UlpAtomFromInt32(player, -7, &atom);
  EXPECT_EQ(textOf(player, atom), "-7");
  UlpAtomGetCanonical(player, kUlpCanonicalNull, &atom);
  int32_t kind = -1;
  bool isNull = false;
  UlpAtomGetKind(player, atom, &kind);
  UlpAtomIsNull(player, atom, &isNull);
  EXPECT_EQ(kind, kUlpKindObject);
  EXPECT_TRUE(isNull);
  // The value 1 is expected to match none of the canonical selectors, so the switch falls to its
  // default.
  EXPECT_EQ(UlpAtomGetCanonical(player, 1, &atom), kUlpErrBadParameter);
}

TEST_F(UlpRuntimeTest, FramesRunOnlyWhileTheirPlayerLivesAndReportUncaughtErrors) {
  ulp::Script script(player);
  int ran = 0;
  script.later([&](ulp::Script&) { ++ran; });
  // The raised error escapes the frame uncaught; the run loop counts it, and the frame queued
  // before it has already run.
  script.later([](ulp::Script& s) { s.raise("TypeError", "nobody caught me"); });
  ulp::RunLoop::shared().runPending();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(ulp::testing::uncaughtScriptErrors(), 1u);
  EXPECT_EQ(ulp::testing::lastUncaughtScriptError(), "TypeError: nobody caught me");

  script.later([&](ulp::Script&) { ++ran; });
  stage.reset();
  ulp::RunLoop::shared().runPending();
  // The player died with the stage, so its queued frame was skipped.
  EXPECT_EQ(ran, 1);
}

TEST(UlpRunLoop, RunsTasksInOrderUntilTerminated) {
  ulp::RunLoop loop;
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(3); });
  });
  loop.post([&] { order.push_back(2); });
  // A task posted while the loop runs is run in the same call, after the tasks already queued:
  // three in all.
  EXPECT_EQ(loop.runPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  loop.post([&] {
    order.push_back(4);
    loop.terminate();
  });
  loop.post([&] { order.push_back(5); });
  loop.run();
  EXPECT_EQ(order.back(), 4);
  EXPECT_TRUE(loop.isTerminated());
  // Terminating drops task 5, so nothing is left pending.
  EXPECT_EQ(loop.pendingCount(), 0u);
  loop.post([&] { order.push_back(6); });
  loop.run();  // returns at once
  EXPECT_EQ(order.back(), 4);
  // reset clears the terminated state, so posted tasks run again.
  loop.reset();
  loop.post([&] { order.push_back(7); });
  EXPECT_EQ(loop.runPending(), 1u);
  EXPECT_EQ(order.back(), 7);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
