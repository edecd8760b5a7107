#pragma once

#include <string>
#include <vector>

namespace core {

// Where the server looks for the world map ("worlddata", the file the
// client draws the world from), in order: the folder --data names, alone;
// otherwise the places the client takes its data from ("dat" in the current
// folder, $XDG_DATA_HOME/gwa/dat with ~/.local/share as the default, the
// client package's /usr/share/gwa/dat), then the server package's own
// /usr/share/gwa-server.
std::vector<std::string> WorldMapPlaces(const std::string& dataFolder);

// Loads the first map found in those places into world::Walls, so that
// steps into its walls are refused. Without one it says so on standard
// error, naming the places, and every block stays open, as the server has
// always been. A worlddata that is there but is no map (not a regular file,
// such as a FIFO or a folder, or not exactly protocol::kWorldDataSize bytes)
// is never taken for one: false then, after a message on standard error
// saying what it is; the server must not start on it. The file is opened
// without blocking, so that a FIFO cannot hold up the start.
bool LoadWorldMap(const std::string& dataFolder);

}  // namespace core
