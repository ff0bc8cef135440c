#pragma once
// Tagged memory of the upload program: every allocation names a tag (a
// small number per call site) whose counter counts the blocks taken under
// it; a block is freed only while its tag's counter is above 0. A failed
// allocation writes catalog message 995 and the tag number to the event log
// and returns nothing.
#include <cstddef>

void* MVMem_Alloc(std::size_t size, int tag);
void MVMem_Free(void* block, int tag);
// Blocks taken and not freed under the tag.
long MVMem_Count(int tag);
// Tests: the allocation after `after` more succeed fails (-1: none fails).
void MVMem_FailAfterForTest(int after);

// Copies source into destination (at most capacity - 1 characters and the
// terminator) and returns destination; a missing or empty source gives a
// fixed empty text, a missing destination another fixed text ("(null)").
const char* MVStr_Copy(char* destination, std::size_t capacity, const char* source);
