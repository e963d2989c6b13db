#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace sivorn
{

/**
    The options the program's settings files are opened with: XML, written 50 ms after a
    change. The name, suffix and macOS sub-folder only place a file opened without a path.
*/
juce::PropertiesFile::Options makeSettingsFileOptions();

} // namespace sivorn
