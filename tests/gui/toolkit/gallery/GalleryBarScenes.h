#pragma once

class KvView;

// Gallery scenes of the function bars, the information ticker and the quick-selection menu.
namespace gallery {

// Function bars in their styles, one of them narrow enough to show its more button, and buttons
// pushed and highlighted.
void buildFunctionBars(KvView& root);
// The ticker with the permanent text, a wrapped message, and a message half-way through a pass.
void buildTicker(KvView& root);
// Quick-selection bubbles pointing up and down, paged, and with a shortened arrow.
void buildQuickMenus(KvView& root);

}  // namespace gallery
