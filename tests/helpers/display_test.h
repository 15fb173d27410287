// What the tests of the real program under a virtual display share: the helpers' names and the time literals.
#pragma once

#include <chrono>

#include "helpers/disk_audio.h"
#include "helpers/xvfb.h"

using namespace std::chrono_literals;
using hv::test::FileBytes;
using hv::test::FileExists;
using hv::test::kDiskAudioRate;
using hv::test::Program;
using hv::test::ReadFile;
using hv::test::SettingsBytes;
using hv::test::TempDir;
using hv::test::VirtualDisplay;
using hv::test::WriteFile;
