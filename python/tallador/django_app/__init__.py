"""The Django app of tallador: add "tallador.django_app" to INSTALLED_APPS.

It brings tallador.django's messages in Spanish (locale/, for "es" and so
for "es-cl"; other languages get tallador's own English), the command
``manage.py tallador_canonical_ruts``, the template filters ``rut`` and
``plate`` (``{% load tallador %}``), and, where Django REST framework is
installed, tallador.rest_framework's fields for a ModelSerializer of
tallador's model fields.  The fields of tallador.django work without it, in
English.
"""
