#!/usr/bin/env python3
"""Writes the damaged pictures of the EXIF tests from the pictures beside it.

  cut_exif.jpg            canon_mm.jpg cut inside its EXIF segment
  app1_past_end.jpg       canon_mm.jpg whose EXIF segment length (0xFFFF) runs past the end
  ifd_beyond.tif          date_ii.tif whose first IFD offset points far past the end
  ifd_loop.tif            date_mm.tif whose IFD0 names itself as the next IFD
  huge_count.tif          date_ii.tif whose Make entry claims 0x7FFFFFFF values
  cut_exif.png            date.png cut inside its eXIf chunk
  chunk_past_end.png      date.png whose eXIf chunk length runs past the end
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
