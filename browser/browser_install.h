// Gives the frame its file browser: 2036 opens it or brings it up, 2141
// starts the program in it. Called once at start-up by the application.
#pragma once

namespace lentiva {

void InstallFileBrowser();

}  // namespace lentiva
