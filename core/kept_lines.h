// What the opening of a project found in its file that a save of what was read
// would not give back, kept with the open project: every save writes it back as it
// stood, under whichever name the project is saved, so that what the opening told
// as damage can still be mended by hand and no line of a file is lost unseen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keep_rule.h"

namespace kord4 {

struct KeptProjectLines {
    // A section kept whole: its lines go back as they stood.
    struct Section {
        std::string name;
        std::vector<std::string> lines;  // UTF-8
    };
    // Lines of a section the save writes: the keep rule decides at every save which
    // of them go behind ";".
    struct KeptSection {
        std::string name;
        std::vector<KeptLine> lines;
    };
    // Lines before the first section.
    std::vector<std::string> before;
    // Sections no project holds (a damaged name), each standing whole, in file order.
    std::vector<Section> unknown;
    // Lines of the project's own sections that the save would not write as they
    // stood: comments, lines that are no key, keys the save does not write, values
    // it would write otherwise (a record that did not read whole, a channel bound to
    // a thermometer the settings lack, a point numbered anew), second copies of a
    // key, descriptions of the sensors of points the file holds no readable text of.
    std::vector<KeptSection> known;

    // A thermometer or calibrator that the file's list named, in the file's order:
    // the positions in its point texts refer to that order, which every save keeps.
    struct Entry {
        uint64_t id = 0;    // the entry of that name; 0 when the settings hold none
        std::string key;    // the key as it stood
        std::string value;  // its tick as it stood
        std::string name;   // the name the key stands for
    };
    std::vector<Entry> terms, calibrators;

    // The file the opening found no project in (it held none, or could not be
    // read): a save does not replace it without a name chosen for it.
    std::string noProjectFile;
    // The file existed but could not be read: no save replaces what it never saw.
    std::string unreadFile;
};

}  // namespace kord4
