#pragma once
// The FBX 6 reader's handling of media kept inside the file: the content of
// a video block, written out into the ".fbm" folder beside the file.
#include "io/kfbxreaderfbx6internal.h"

class KFbxVideo;

// When the video block being read holds its media file's bytes (`Content`)
// and the file was opened from disk, writes them into the folder named after
// the file with ".fbm" for its extension, under the base name of the video's
// file name (never outside that folder), and points the video's file name
// and relative file name there. Media that cannot be written out leave the
// names as they were and are counted as a mend; the read goes on.
void KFbxReadVideoContent(KFbxObjectReadContext& context, KFbxVideo& video);
