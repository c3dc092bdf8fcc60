/*
 * Runs xdotool through popen, keeping its standard output and discarding errors.
 * `visible_windows_titled` splits that output into one window id per non-empty line.
 */
#include "tests/e2e/xdotool.h"

#include <cstdio>
#include <sstream>

namespace calyvex::e2e {

std::string xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return {};
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out))
        text += buffer;
    pclose(out);
    return text;
}

std::vector<std::string> visible_windows_titled(const std::string& title) {
    std::istringstream ids(xdotool("search --onlyvisible --name '^" + title + "$'"));
    std::vector<std::string> windows;
    for (std::string id; std::getline(ids, id);)
        if (!id.empty())
            windows.push_back(id);
    return windows;
}

WindowGeometry window_geometry(const std::string& window_id) {
    // The two sscanf calls each parse from where their label starts. A field whose label is
    // missing keeps -1, which the callers use to tell a failed read.
    std::string text = xdotool("getwindowgeometry " + window_id);
    WindowGeometry geometry;
    if (auto at = text.find("Position: "); at != std::string::npos)
        std::sscanf(text.c_str() + at, "Position: %d,%d", &geometry.x, &geometry.y);
    if (auto at = text.find("Geometry: "); at != std::string::npos)
        std::sscanf(text.c_str() + at, "Geometry: %dx%d", &geometry.width, &geometry.height);
    return geometry;
}

}  // namespace calyvex::e2e
