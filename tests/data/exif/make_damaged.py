#!/usr/bin/env python3
"""Writes the damaged pictures and crafted videos of the EXIF tests from the pictures beside it.

  cut_exif.jpg            canon_mm.jpg cut inside its EXIF segment
  app1_past_end.jpg       canon_mm.jpg whose EXIF segment length (0xFFFF) runs past the end
  ifd_beyond.tif          date_ii.tif whose first IFD offset points far past the end
  ifd_loop.tif            date_mm.tif whose IFD0 names itself as the next IFD
  huge_count.tif          date_ii.tif whose Make entry claims 0x7FFFFFFF values
  cut_exif.png            date.png cut inside its eXIf chunk
  chunk_past_end.png      date.png whose eXIf chunk length runs past the end
  udta_overrun.mp4        user data entry larger than the reader's buffer for it
  stsd_count.mov          sample description claiming 0xFFFFFFFF entries
  box_size0.mp4           a box of size 0 (to the end of the file) holding a truncated box
  box_size1_huge.mp4      a box of size 1 with a 64-bit size near 2^64
  nested_past_end.mov     nested boxes whose sizes run past the end
"""
import os
import struct

os.chdir(os.path.dirname(os.path.abspath(__file__)))


def read(name):
    with open(name, 'rb') as f:
        return f.read()


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


def box(kind, payload=b'', size=None):
    return struct.pack('>I', 8 + len(payload) if size is None else size) + kind + payload


def ifd0_entry(tiff, tag):
    """Offset of the IFD0 entry with this tag, and the byte order."""
    order = '<' if tiff[:2] == b'II' else '>'
    ifd = struct.unpack(order + 'I', tiff[4:8])[0]
    count = struct.unpack(order + 'H', tiff[ifd:ifd + 2])[0]
    for i in range(count):
        at = ifd + 2 + 12 * i
        if struct.unpack(order + 'H', tiff[at:at + 2])[0] == tag:
            return at, order
    raise KeyError(tag)


jpeg = read('canon_mm.jpg')
app1 = jpeg.index(b'\xff\xe1')
write('cut_exif.jpg', jpeg[:app1 + 200])
write('app1_past_end.jpg', jpeg[:app1 + 2] + b'\xff\xff' + jpeg[app1 + 4:])

tiff = read('date_ii.tif')
write('ifd_beyond.tif', tiff[:4] + struct.pack('<I', 0x7FFFFFF0) + tiff[8:])
at, order = ifd0_entry(tiff, 0x010F)
write('huge_count.tif', tiff[:at + 4] + struct.pack(order + 'I', 0x7FFFFFFF) + tiff[at + 8:])

tiff = read('date_mm.tif')
ifd = struct.unpack('>I', tiff[4:8])[0]
next_at = ifd + 2 + 12 * struct.unpack('>H', tiff[ifd:ifd + 2])[0]
write('ifd_loop.tif', tiff[:next_at] + struct.pack('>I', ifd) + tiff[next_at + 4:])

png = read('date.png')
exif = png.index(b'eXIf') - 4
write('cut_exif.png', png[:exif + 40])
write('chunk_past_end.png', png[:exif] + struct.pack('>I', 0x7FFFFFF0) + png[exif + 4:])

ftyp_mp4 = box(b'ftyp', b'isom\0\0\2\0isommp41')
ftyp_mov = box(b'ftyp', b'qt  \0\0\2\0qt  ')
write('udta_overrun.mp4', ftyp_mp4 + box(b'moov', box(b'udta', box(b'CNCV', b'A' * 1000))))
stbl = box(b'stbl', box(b'stsd', b'\0' * 4 + struct.pack('>I', 0xFFFFFFFF) + b'\0' * 4))
write('stsd_count.mov', ftyp_mov + box(b'moov', box(b'trak', box(b'mdia', box(b'minf', stbl)))))
write('box_size0.mp4', ftyp_mp4 + box(b'moov', box(b'trak', size=0x100), size=0))
write('box_size1_huge.mp4', ftyp_mp4 + box(b'moov', struct.pack('>Q', 0xFFFFFFFFFFFFFFF0) + b'\0' * 16, size=1))
write('nested_past_end.mov',
      ftyp_mov + box(b'moov', box(b'trak', box(b'tkhd', b'\0' * 8, size=0x7FFFFFFF)), size=0x100000))
