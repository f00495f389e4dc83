// The folders that stand for the platform's drives, and the shipped sample
// documents the upload buttons send by default.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/files/settings.h"

namespace console {

// The folder of the shipped samples: $VOSTEL_SAMPLES_DIR when set, else
// share/vostel/samples beside the installed program (`executablePath`'s
// ../share/vostel/samples), else `sourceSamples` (the source tree's samples
// folder of a build run in place); "" when none of them exists.
std::string FindSamplesFolder(std::string_view executablePath, std::string_view sourceSamples);

// Creates the folders of drives C: and E: where the settings leave them at
// their defaults, so that the built-in document paths and the saved panel
// have a folder. Into a folder that it creates and has never created before,
// it copies every sample file of `samplesFolder`, and adds the folder to the
// list in `recordFile` (one folder a line). A folder that already exists is
// never filled, and one on the list is never filled again, so a sample the
// user deleted, or a whole drive folder, never comes back with samples in it.
// Folders named in the settings file are left as they are. Problems are
// reported through `warn` and do not stop the program. On the platform
// itself, whose drives are real, nothing is done.
void PrepareDriveFolders(const Settings& settings, const std::string& samplesFolder, const std::string& recordFile,
                         const Settings::Warn& warn);

}  // namespace console
