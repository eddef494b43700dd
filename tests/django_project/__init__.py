"""The Django project that tests/test_django.py runs tallador.django in: the
admin, tallador's app and an app of taxpayers (taxpayers/)."""
