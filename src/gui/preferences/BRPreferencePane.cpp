/*
 * Defines the preference pane's constructor and destructor, both defaulted.
 */
#include "BRPreferencePane.h"

BRPreferencePane::BRPreferencePane() = default;

BRPreferencePane::~BRPreferencePane() = default;
