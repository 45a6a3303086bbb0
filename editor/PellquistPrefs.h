#pragma once
// A small per-user store of display scales, one text file per name in the
// maker's preferences folder. On Linux the folder is under
// $XDG_CONFIG_HOME (when it is an absolute path) or else the home
// directory's ".config" (HOME, or the password database when HOME is unset
// or empty): "<base>/Pellquist Audio/Preferences/". The file
// "<name>-display-scale.txt" holds one line "%.4f\n"; the characters
// " * / : < > ? \ | of the name become "_". A valid scale is a finite
// float above 0; anything else is never written nor accepted.
//
// Numbers are written and read with a dot whatever locale the host process
// has set, so a file reads back the same in every host.
//
// Only a regular file is read (a link to one is followed), opened without
// blocking and read no further than its first 255 bytes: a FIFO, a device
// or a first line longer than that is refused. A save writes a new file in
// the same folder and renames it over the old one, so a load running at
// the same time, in this process or another, reads the old value or the
// new one, never a part.
//
// Every failure is only a false result: nothing is shown or logged, and a
// failed load leaves the caller's value alone. Main thread.
#include <string>

namespace pellquist
{
namespace prefs
{

// The preferences folder, ending in "/"; empty when no home is known.
std::string GetPreferencesDirectory();

// True and `scale` set when a valid scale is stored under `name`.
bool LoadDisplayScale(const char* name, float& scale);

// True when `scale` was written; creates the folder and its parents (0755).
// The file gets the mode a new file gets (0666 less the umask).
bool SaveDisplayScale(const char* name, float scale);

} // namespace prefs
} // namespace pellquist
