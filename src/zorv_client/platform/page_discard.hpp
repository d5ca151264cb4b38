// Handing pages of memory back to the system ahead of their free. Freeing a
// block of a hundred megabytes takes the system several milliseconds, all
// at once, to take back its pages; given back a part at a time as what they
// held is let go of, the free at the end finds none of them left.
#pragma once

namespace zorv_client::platform {

// Gives the system back the whole pages within [begin, end) of a block the
// program still holds but will not read again before it frees or writes
// it: their contents are lost. Nothing happens where the system cannot.
void discard_pages(void* begin, void* end);

}  // namespace zorv_client::platform
