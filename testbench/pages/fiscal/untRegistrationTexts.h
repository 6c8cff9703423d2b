#pragma once

// Names of the registration bit fields, shown by the status and the fiscalization pages (Russian,
// translated through GetRes). The status page shows the first six tax systems and work modes
// and the first four extended work modes; the fiscalization page shows them all.
extern const char *const TaxSystemTexts[6];  // bits 0 to 5 of the tax systems
extern const char *const WorkModeTexts[8];   // bits 0 to 7 of the work mode
extern const char *const WorkModeExTexts[8]; // bits 0 to 7 of the extended work mode
