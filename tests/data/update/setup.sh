#!/bin/sh
# Stand-in for a downloaded setup program: leaves a mark beside itself.
echo "$@" > "$0.ran"
