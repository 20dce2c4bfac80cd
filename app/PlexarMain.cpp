#include "app/PlexarMain.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CliMovie.h"
#include "app/PlexarApp.h"
#include "app/PlexarEngine.h"

void RunPlexarAndExit(int argc, char** argv) {
  PlexarEngine::InstallServices();
  CliMovie::registerMovie();
  PlexarApp::setLocalAnswer([](const std::vector<std::string>& arguments, int& status) {
    return CliMovie::answerLocally(arguments, status);
  });
  const int status = PlexarApp::main(argc, argv);
  // A start-up that failed before the engine existed leaves the messaging
  // threads running; they must not outlive the process's statics.
  PlexarEngine::StopMessaging();
  std::exit(status);
}
