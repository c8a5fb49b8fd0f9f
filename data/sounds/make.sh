#!/usr/bin/env bash
# Makes the sound fixtures of the tests with Debian's sox (run once; the
# results are checked in, the tests do not need sox):
#   pcm16-stereo.wav   16-bit stereo PCM, 22050 Hz, 0.05 s, two tones
#   pcm8-mono.wav      8-bit mono PCM, 11025 Hz, 0.05 s
#   adpcm-stereo.wav   Microsoft ADPCM of a stereo sweep, 22050 Hz, 0.2 s
#   adpcm-mono.wav     Microsoft ADPCM, mono, 11025 Hz, 0.2 s
#   *-decoded.wav      the two ADPCM files decoded to 16-bit PCM by sox
set -euo pipefail
cd "$(dirname "$0")"
sox -n -r 22050 -c 2 -b 16 -e signed pcm16-stereo.wav synth 0.05 sine 440 sine 660 gain -3
sox -n -r 11025 -c 1 -b 8 -e unsigned pcm8-mono.wav synth 0.05 sine 440 gain -3
sox -n -r 22050 -c 2 -e ms-adpcm adpcm-stereo.wav synth 0.2 sine 200-4000 square 300 gain -6
sox -n -r 11025 -c 1 -e ms-adpcm adpcm-mono.wav synth 0.2 sine 300-2000 gain -2
sox adpcm-stereo.wav -e signed -b 16 adpcm-stereo-decoded.wav
sox adpcm-mono.wav -e signed -b 16 adpcm-mono-decoded.wav
