"""The API of taxpayers and people, made of plain ModelSerializers as a project writes them: the
app tallador.django_app has them build tallador.rest_framework's fields for the RUTs and plates."""

from rest_framework import routers, serializers, viewsets

from django_project.taxpayers.models import Person, Taxpayer


class TaxpayerSerializer(serializers.ModelSerializer):
    class Meta:
        model = Taxpayer
        fields = ["id", "rut", "spouse", "name", "car"]


class DottedTaxpayerSerializer(TaxpayerSerializer):
    """The same, its RUTs represented dotted."""

    class Meta(TaxpayerSerializer.Meta):
        extra_kwargs = {"rut": {"dotted": True}, "spouse": {"dotted": True}}


class PersonSerializer(serializers.ModelSerializer):
    """A RUT that is the primary key, and a key to another person by RUT."""

    class Meta:
        model = Person
        fields = ["rut", "name", "sponsor"]


class TaxpayerViewSet(viewsets.ModelViewSet):
    queryset = Taxpayer.objects.order_by("pk")
    serializer_class = TaxpayerSerializer


class DottedTaxpayerViewSet(TaxpayerViewSet):
    serializer_class = DottedTaxpayerSerializer


class PersonViewSet(viewsets.ModelViewSet):
    """A person's URL is its RUT in any written form, dots too: /api/people/12.345.678-5/."""

    queryset = Person.objects.order_by("rut__number")
    serializer_class = PersonSerializer
    lookup_value_regex = "[^/]+"


router = routers.DefaultRouter()
router.register("taxpayers", TaxpayerViewSet, basename="taxpayer")
router.register("dotted-taxpayers", DottedTaxpayerViewSet, basename="dotted-taxpayer")
router.register("people", PersonViewSet, basename="person")
