"""The native core of tallador."""
