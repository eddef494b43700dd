"""The Django app of tallador: add "tallador.django_app" to INSTALLED_APPS.

It brings tallador.django's messages in Spanish (locale/, for "es" and so
for "es-cl"; other languages get tallador's own English) and the command
``manage.py tallador_canonical_ruts``.  The fields of tallador.django work
without it, in English.
"""
