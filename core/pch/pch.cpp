// Only the precompiled header is made of this target.
