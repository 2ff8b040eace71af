#!/usr/bin/env bash
# Rebuilds the EXIF test pictures with ImageMagick and exiftool (run from any folder).
#   plain.jpg      8x8 JPEG without metadata
#   canon_mm.jpg   big-endian EXIF: camera, dates, exposure, GPS
#   nikon_ii.jpg   little-endian EXIF: Windows-1252 artist, zero denominators, user comment
#   date_ii.tif    little-endian TIFF with a camera and a date
#   date_mm.tif    big-endian TIFF with a camera and a date
#   date.png       PNG with an eXIf chunk holding a camera and a date
# then make_damaged.py writes the damaged pictures and crafted videos made from them.
set -euo pipefail
cd "$(dirname "$0")"

convert -size 8x8 xc:'#3366aa' -strip -quality 50 plain.jpg

cp plain.jpg canon_mm.jpg
exiftool -q -overwrite_original -ExifByteOrder=MM \
  -Make=Canon "-Model=Canon EOS 5D Mark III" \
  "-EXIF:ModifyDate=2010:05:17 14:05:09" "-DateTimeOriginal=2010:05:17 14:05:09" \
  "-EXIF:CreateDate=2010:05:17 14:05:10" \
  -ExposureTime=1/250 -FNumber#=28/10 -ISO=200 -FocalLength=50 -Orientation#=6 \
  -XResolution=72 -YResolution=72 -ResolutionUnit=inches "-WhitePoint#=28/10 56/10" \
  -ExposureCompensation=-1/3 \
  -GPSVersionID=2.2.0.0 -GPSLatitudeRef=N "-GPSLatitude=48 51 29.5" \
  -GPSLongitudeRef=E -GPSLongitude=2.2945 \
  canon_mm.jpg

cp plain.jpg nikon_ii.jpg
exiftool -q -overwrite_original -ExifByteOrder=II -charset exif=Latin \
  "-Make=NIKON CORPORATION" "-Model=NIKON D750" "-Artist=José Müller" \
  "-DateTimeOriginal=2021:12:31 23:59:58" "-EXIF:ModifyDate=2022:01:02 03:04:05" \
  -ExposureTime=1/8000 -FNumber=inf -DigitalZoomRatio=undef "-ExposureCompensation#=-1/0" \
  -ISO=6400 -Orientation#=1 -UserComment=hello \
  nikon_ii.jpg

convert -size 8x8 xc:'#3366aa' -strip -compress none date_ii.tif
exiftool -q -overwrite_original -Make=Canon "-DateTimeOriginal=2011:06:18 15:06:10" date_ii.tif
convert -size 8x8 xc:'#3366aa' -strip -compress none -define tiff:endian=msb date_mm.tif
exiftool -q -overwrite_original -Make=Canon "-DateTimeOriginal=2012:07:19 16:07:11" date_mm.tif
convert -size 8x8 xc:'#3366aa' -strip date.png
exiftool -q -overwrite_original -Make=Canon "-DateTimeOriginal=2013:08:20 17:08:12" date.png

python3 make_damaged.py
