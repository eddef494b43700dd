"""Home of the native extension module rs_tallador."""
