from django.contrib import admin

from django_project.taxpayers.models import Registration, Taxpayer, TaxpayerByRut
from tallador.django_admin import TalladorAdminMixin


@admin.register(Taxpayer)
class TaxpayerAdmin(TalladorAdminMixin, admin.ModelAdmin):
    list_display = ["rut", "name", "spouse", "car"]
    search_fields = ["rut", "name", "car"]


@admin.register(TaxpayerByRut)
class TaxpayerByRutAdmin(admin.ModelAdmin):
    search_fields = ["=rut", "^spouse"]


@admin.register(Registration)
class RegistrationAdmin(TalladorAdminMixin, admin.ModelAdmin):
    """Links from the owner's column, and the plate edited in the list."""

    list_display = ["id", "owner", "car"]
    list_display_links = ["owner"]
    list_editable = ["car"]
    ordering = ["owner__number"]
