"""The app's configuration, found by Django in this module."""

from django.apps import AppConfig


class TalladorConfig(AppConfig):
    """tallador's app: its label is "tallador", which names no model of its own."""

    name = "tallador.django_app"
    label = "tallador"
    verbose_name = "tallador"
