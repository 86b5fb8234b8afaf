#pragma once

class KvView;

// Gallery scene of the layer calendar.
namespace gallery {

// Two month calendars: one still with the picked day highlighted, one half-way through its
// cascading flip to the next month.
void buildCalendars(KvView& root);

}  // namespace gallery
