#pragma once

struct heif_decoder_plugin;

namespace kelto::codecs {

// A decoder of HEVC pictures for libheif, over libde265 as libheif's own is,
// that fails a picture libde265 warns about, or whose slices stop short of
// its last block. libde265 decodes on past a slice it cannot read and tells
// so only by a warning, which libheif's own decoder never asks for, and
// takes noise that reads as a slice's end for its end without a word: a
// HEIC with damage in the middle of its coded data then came out whole,
// half of it in coloured blocks or one flat green.
const heif_decoder_plugin& strictHEVCDecoder();

}  // namespace kelto::codecs
