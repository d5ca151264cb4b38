// Large blocks given back to the system when they are freed. The C
// library's allocator on Linux raises the size from which it maps a block
// of its own to the largest block freed so far (up to 32 MiB): once a frame
// of 16 MiB has come and gone, the blocks of megabytes that decoding the
// next frames asks for come from its heaps instead, where a free leaves
// them held, and the program's resident memory stays a frame or two above
// what it holds.
#pragma once

namespace zorv_client::platform {

// From now on every block of a mebibyte or more is mapped on its own and
// given back to the system as it is freed. Nothing happens with an
// allocator that does so already or offers no such setting.
void give_back_large_blocks_on_free();

// The size from which a block is given back on its own.
inline constexpr unsigned long large_block_bytes = 1ul << 20;

}  // namespace zorv_client::platform
