#pragma once

class QWidget;

namespace zarn {

// Places the top-level window WINDOW, about to be shown, wholly inside the available area of its
// owner's screen (the task bars left out): a window never shown yet is first centred over its
// owner; one that does not fit there is moved in, and one larger than the area is made smaller.
// A window shown before keeps its place while it lies inside the area.
void PlaceOnScreen(QWidget *window);

} // namespace zarn
