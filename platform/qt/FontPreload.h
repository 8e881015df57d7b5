// Fontconfig's configuration and its list of installed faces, loaded while
// the window manager maps the first window. Loading them is most of what the
// first paint costs (the configuration's XML and the font caches of every
// font folder); Qt asks for them only once the window has been mapped and
// exposed, after the program has waited, idle, for the window manager to
// take the window. Loaded right after the window is asked to be shown, they
// are ready when the expose comes, and the wait has passed meanwhile.
#pragma once

namespace qtserver {

// Call once a top-level window has been shown: the first call sends the
// requests queued for the display (the window's map among them) and loads
// fontconfig's configuration; later calls do nothing.
void LoadFontsWhileMapping();

}  // namespace qtserver
