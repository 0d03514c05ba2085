// Where a plug-in finds the files it ships (editor images): the `resources` folder beside
// its own module file, found through the dynamic loader.
#pragma once

#include <string>

// The resources folder of the module (plug-in .so or executable) that contains this code,
// without a trailing slash; empty when the module's file cannot be determined.
std::string pluginResourcesPath();

// The same for the module that contains `address` (any function or object of it).
std::string pluginResourcesPathFor(const void* address);
