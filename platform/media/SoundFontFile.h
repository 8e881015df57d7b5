// What a file offered as the built-in synth's SoundFont is, told from its
// first twelve bytes: a RIFF file of form "sfbk" is a SoundFont (SF2, or SF3
// with compressed samples), one of form "DLS " a Downloadable Sounds
// collection, which the synth loads too. Nothing else is read, so a font
// whose body is damaged passes; loading it finds that out.
//
// Needs nothing of the synth, so that the program can look at a file before
// the playback engine is loaded.
#pragma once

#include <string>

namespace media {

enum class SoundFontFormat {
  kNone,       // missing, unreadable, not a regular file, or another format
  kSoundFont,  // SF2 or SF3
  kDls,
};

SoundFontFormat SoundFontFormatOf(const std::string& path);

}  // namespace media
