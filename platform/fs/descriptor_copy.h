#pragma once
// Copying the bytes of one open file into another, at the descriptors'
// current offsets: for the copy operations that then finish the copy in
// their own way (a scratch file, a temporary file renamed over its target).

namespace tqv::fs {

// Copies from in to its end into out: in the kernel where it can (no copy
// through this process), else by reading and writing; interrupted calls are
// taken again. 0 when done, else the errno of the call that failed.
int CopyDescriptorBytes(int in, int out);

// The whole of in into out, which is empty: a clone that shares in's blocks
// copy-on-write until either file is written, where the file system offers
// one (the same file system), else CopyDescriptorBytes. 0 when done, else an
// errno.
int CloneOrCopyDescriptorBytes(int in, int out);

}  // namespace tqv::fs
