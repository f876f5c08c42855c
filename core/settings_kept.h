// What the start read in the settings file that the stores must give back as it
// stood: the lines of the sections they rewrite that they would not write themselves,
// and the ADC packs as the file held them. Kept from the start to the close.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "keep_rule.h"
#include "kord4.h"

namespace kord4 {

// An ADC pack as the settings file held it. The stores write it back, the key spelled
// as the file spelled it, while the configuration still holds what the load left in
// it: a pack the library refused (the configuration kept what it had) stays as it
// stood rather than being replaced by the defaults.
struct PackAsRead {
    std::string key;
    std::string value;
    std::string loaded;  // the configuration's own pack right after the load
};

struct KeptSettings {
    // By section, as the stores name it: the lines as they stood, each written back by
    // every store of its section under the keep rule (keep_rule.h), which decides
    // there, against the keys the store writes, which go behind ";".
    std::map<std::string, std::vector<KeptLine>> lines;
    // By configuration: the shared ones and every reference thermometer's own.
    std::map<AdcCfgHandle, PackAsRead> packs;
};

}  // namespace kord4
