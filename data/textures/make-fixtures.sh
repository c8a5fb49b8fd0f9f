#!/bin/sh
# Real-world texture fixtures, made once with Debian's ImageMagick and checked
# in: a run-length TGA and DXT1/DXT5 DDS files with mip levels, each beside the
# raw RGBA of its first level as ImageMagick decodes it. ImageMagick dumps TGA
# rows in file order whatever the origin says, so the TGA is written top-left.
set -eu
cd "$(dirname "$0")"
IM=${IM:-/usr/bin/convert}
$IM -size 16x8 xc:red -fill blue -draw "rectangle 0,4 15,7" -fill white -draw "point 3,1" -orient TopLeft -compress RLE rle.tga
$IM rle.tga -depth 8 rgba:rle.rgba
$IM -size 32x32 gradient:yellow-navy -define dds:compression=dxt1 -define dds:mipmaps=5 dxt1.dds
$IM dxt1.dds -depth 8 rgba:dxt1.rgba
$IM -size 32x16 gradient:white-green \( -size 32x16 gradient:gray90-gray10 \) -alpha off -compose copy_opacity -composite \
    -define dds:compression=dxt5 -define dds:mipmaps=5 dxt5.dds
$IM dxt5.dds -depth 8 rgba:dxt5.rgba
